/*
 * Turns simulation configurations into built simulations through SimulationBuilder and checks
 * their date grids, step, path values, calibration records and errors. Small helpers wrap model
 * numbers into a configuration, and the fixture pairs it with one market that is set up once and
 * then only read by the tests. Where exact values matter, the expected paths come either from
 * running the generator directly with the same seed or from a second build that must agree bit for
 * bit.
 */
#include "simulations/simulation_builder.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "rates/plain_curve.hpp"
#include "simulations/generate_paths.hpp"
#include "simulations/path_generator.hpp"
#include "support/example_market_inputs.hpp"
#include "support/expect_cv_error.hpp"
#include "support/non_finite.hpp"
#include "support/sofr_indices.hpp"

namespace corvane {
namespace {
namespace simulation_builder_test {

const MarketIndex kTerm3m = MarketIndexKind::TermSOFR3m;
const MarketIndex kStock = MarketIndex::equity("ACME");
// Has to be the evaluation date of the example market: the stock is fixed on it, and the expected
// year fractions are counted from it.
const Date kToday(2025, 1, 15);

// This helper and the two below only wrap their numbers. Invalid ones pass through, so the error
// table can be filled with them and the refusal comes from the build.
ModelConfiguration hull_white(double alpha, double sigma) {
  return ModelConfiguration::HullWhite{alpha, GaussianParameterSource::fixed({sigma})};
}
ModelConfiguration lognormal(double volatility, std::optional<double> dividend = std::nullopt) {
  return ModelConfiguration::BrownianMotion{LognormalParameterSource::fixed({volatility}), dividend};
}
ModelConfiguration lgm(double lambda, double sigma) {
  return ModelConfiguration::Lgm{lambda, GaussianParameterSource::fixed({sigma})};
}

// By default a monthly grid over one year, hence twelve dates, with 50 paths. The 42 is the seed,
// which the comparison with generate_paths() has to repeat.
SimulationConfiguration configuration(MarketIndex index, ModelConfiguration model, Period horizon = Period(1, TimeUnit::Years),
                                      std::uint64_t n_paths = 50) {
  return {std::move(index), std::move(model), n_paths, 42, horizon, Frequency::Monthly, DayCounter::Actual365};
}

// The example SOFR curve (also keyed under an equity, which a spot model needs for its
// rate) and TermSOFR3m caplet surface; the equity fixes on the evaluation date.
class SimulationBuilderTest : public ::testing::Test {
 protected:
  // Runs once for the whole suite, so the market is not rebuilt for each test. The curves and
  // fixings are copied out of the context because the equity entries are added to the copies.
  static void SetUpTestSuite() {
    context_ = new PricingContext(testing::ExampleMarketInputs({.curves = {kSofr}, .surfaces = {kTerm3m}}).context());
    curves_ = new std::unordered_map<MarketIndex, DiscountCurveElement>(context_->constructed_elements().discount_curves);
    // The equity entry shares the handle of the SOFR curve, so both indices discount on the same
    // curve.
    curves_->insert_or_assign(kStock, DiscountCurveElement(kStock, curves_->at(kSofr).handle()));
    fixings_ = new FixingStore(context_->fixing_store());
    // This fixing is the spot from which the stock paths start; without one on the evaluation date
    // a lognormal model is refused, as the error table shows for SOFR.
    fixings_->add_fixing(kStock, kToday, 100.0);
  }
  static void TearDownTestSuite() {
    delete fixings_;
    delete curves_;
    delete context_;
  }
  // Put together anew on each call: curves and fixings from the extended copies, volatilities and
  // quotes straight from the context.
  static SimulationMarket market() {
    return {*curves_, context_->constructed_elements().volatility_elements(), context_->effective_quote_store(),
            *fixings_, Level::Mid};
  }
  static BuiltSimulation build_one(const SimulationConfiguration& c) { return SimulationBuilder::build_one(c, market()); }

  static PricingContext* context_;
  static std::unordered_map<MarketIndex, DiscountCurveElement>* curves_;
  static FixingStore* fixings_;
};

PricingContext* SimulationBuilderTest::context_ = nullptr;
std::unordered_map<MarketIndex, DiscountCurveElement>* SimulationBuilderTest::curves_ = nullptr;
FixingStore* SimulationBuilderTest::fixings_ = nullptr;

TEST_F(SimulationBuilderTest, GridRunsFromAfterTheEvaluationDateToTheHorizon) {
  const BuiltSimulation built = build_one(configuration(kSofr, hull_white(0.03, 0.01)));
  const ADMonteCarloSimulationElement& s = *built.simulation;
  // Monthly dates from 15 February 2025 to 15 January 2026. The evaluation date itself is left
  // out, since its state is already known.
  ASSERT_EQ(s.dates().size(), 12u);
  EXPECT_EQ(s.dates().front(), Date(2025, 2, 15));
  EXPECT_EQ(s.dates().back(), Date(2026, 1, 15));
  EXPECT_DOUBLE_EQ(s.dt(), (365.0 / 365.0) / 12.0);
  EXPECT_EQ(s.n_paths(), 50u);
  EXPECT_EQ(s.market_index(), kSofr);
  ASSERT_EQ(s.path().size(), 50u);
  for (const auto& p : s.path()) EXPECT_EQ(p.size(), 12u);
  // A fixed sigma involves no calibration, so there are no instruments to report.
  EXPECT_FALSE(built.calibration_records.has_value());
  EXPECT_FALSE(s.pillar_labels().has_value());
  EXPECT_FALSE(s.pillars().has_value());
}

// The step is the mean one (last time over the count), also on an irregular grid: the
// Quarterly grid to 1Y1M ends in a one-month stub.
TEST_F(SimulationBuilderTest, StepIsTheLastTimeOverTheNumberOfDates) {
  SimulationConfiguration c = configuration(kSofr, lgm(0.02, 0.01), Period(13, TimeUnit::Months));
  c.frequency = Frequency::Quarterly;
  // The sigma is fixed here, so the configured day counter is the one in force. From 15 January
  // 2025 to 15 February 2026 there are 396 days, or 1.1 years over 360; four quarters and the stub
  // make five dates and a step of 0.22.
  c.day_counter = DayCounter::Actual360;
  const BuiltSimulation built = build_one(c);
  const auto& dates = built.simulation->dates();
  ASSERT_GE(dates.size(), 2u);
  EXPECT_EQ(dates.back(), Date(2026, 2, 15));
  EXPECT_DOUBLE_EQ(built.simulation->dt(),
                   DayCounter(DayCounter::Actual360).year_fraction(kToday, dates.back()) / static_cast<double>(dates.size()));
}

// The stored values are the generator's, one by one, on the plain copy of the curve.
TEST_F(SimulationBuilderTest, PathsAreTheSeededGeneratorsOnThePlainCurveCopy) {
  const BuiltSimulation built = build_one(configuration(kSofr, hull_white(0.03, 0.01)));
  // The model below keeps this curve's address, so the curve must stay alive until the paths have
  // been generated.
  const DiscountTermStructure<double> curve = plain_discount_curve(curves_->at(kSofr), DayCounter::Actual365);
  HullWhite model = HullWhite{std::nullopt, std::nullopt, &curve, 0.03}.with_constant_volatility(0.01);
  std::vector<double> times;
  for (const Date d : built.simulation->dates()) times.push_back(DayCounter(DayCounter::Actual365).year_fraction(kToday, d));
  // Uses the path count and seed of configuration(). Values are then compared exactly, so a change
  // in the order in which draws are consumed would show here.
  const auto expected = generate_paths(PathGenerator<HullWhite>(model, times), 50, 42);
  for (std::size_t p = 0; p < expected.size(); ++p) {
    for (std::size_t i = 0; i < times.size(); ++i) EXPECT_EQ(built.simulation->path()[p][i].value(), expected[p][i]);
  }
}

TEST_F(SimulationBuilderTest, EachModelGivesPathsOfItsStateVariable) {
  const BuiltSimulation spot = build_one(configuration(kStock, lognormal(0.2, 0.01)));
  const BuiltSimulation lgm_rate = build_one(configuration(kSofr, lgm(0.02, 0.01)));
  double spot_sum = 0.0, rate_sum = 0.0;
  // The first date is only a month away, so the average has hardly left its starting level and
  // tells a spot near 100 from a rate near 4%.
  for (const auto& p : spot.simulation->path()) spot_sum += p.front().value();
  for (const auto& p : lgm_rate.simulation->path()) rate_sum += p.front().value();
  EXPECT_NEAR(spot_sum / 50, 100.0, 3.0);  // one month of a 20% volatility: about 0.8 per path
  // A month at sigma 0.01 moves a single path by about 0.0029, and the mean of 50 by about 0.0004,
  // so the band of 0.01 leaves ample room for sampling noise.
  EXPECT_NEAR(rate_sum / 50, 0.043, 0.01);
}

// One simulation is built per index: a second, different configuration of it would leave
// the paths to the order of the list, so it is refused, naming the index and what differs;
// one listed again unchanged is taken once and gives the paths of a single listing.
TEST_F(SimulationBuilderTest, TwoDifferentConfigurationsOfOneIndexAreRefusedAndAnExactRepeatTakenOnce) {
  const SimulationConfiguration one_percent = configuration(kSofr, hull_white(0.03, 0.01));
  const SimulationConfiguration stock = configuration(kStock, lognormal(0.2));
  // The later entry differs from the first in one field, then in two, which pins how the message
  // joins the names of the differing fields.
  const struct {
    const char* name;
    SimulationConfiguration later;
    std::string differing;
  } cases[] = {
      {"another sigma", configuration(kSofr, hull_white(0.03, 0.02)), "`model`"},
      {"another model and horizon", configuration(kSofr, lgm(0.02, 0.01), Period(6, TimeUnit::Months)),
       "`model` and `horizon`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The stock stands between the two SOFR entries, so a check of neighbouring entries alone
    // would miss the clash.
    expect_cv_error([&] { (void)SimulationBuilder::build({one_percent, stock, c.later}, market()); },
                    CvErrorKind::InvalidValue,
                    "Invalid value error: duplicate SimulationConfiguration for 'SOFR', differing in " + c.differing +
                        "; give each simulation one configuration");
  }
  const auto once = SimulationBuilder::build({one_percent, stock}, market());
  // Both configurations come twice, interleaved. The result is keyed by index, so it holds two
  // simulations and not four.
  const auto repeated = SimulationBuilder::build({one_percent, stock, one_percent, stock}, market());
  ASSERT_EQ(repeated.size(), 2u);
  for (const MarketIndex& index : {kSofr, kStock}) {
    SCOPED_TRACE(index.to_string());
    const auto& a = once.at(index).simulation->path();
    const auto& b = repeated.at(index).simulation->path();
    ASSERT_EQ(b.size(), a.size());
    for (std::size_t p = 0; p < a.size(); ++p) {
      for (std::size_t i = 0; i < a[p].size(); ++i) EXPECT_EQ(b[p][i].value(), a[p][i].value());
    }
  }
}

// A calibrated Hull-White model keeps its calibration's instruments for the diagnostics.
TEST_F(SimulationBuilderTest, CalibratedHullWhiteCarriesItsCalibrationRecords) {
  // The SOFR short rate is calibrated to the TermSOFR3m surface at an absolute strike of 0.04, so
  // the index simulated and the index calibrated to are different.
  const ModelCalibrationConfiguration caplets{CalibrationSource::surface(kTerm3m),
                                              {std::nullopt, std::nullopt, Strike::absolute(0.04)}};
  const BuiltSimulation built = build_one(configuration(
      kSofr, ModelConfiguration::HullWhite{0.03, GaussianParameterSource::calibrated(caplets)}, Period(2, TimeUnit::Years)));
  // Asserted before use, as the optional is dereferenced below; the second check keeps the loop
  // from passing on an empty list.
  ASSERT_TRUE(built.calibration_records.has_value());
  ASSERT_FALSE(built.calibration_records->empty());
  for (const HullWhiteCalibrationRecord& r : *built.calibration_records) {
    // A positive market price rules out an instrument whose price error is small merely because it
    // is worth nothing.
    EXPECT_GT(r.market_price, 0.0);
    EXPECT_LT(std::fabs(r.price_error()), 1e-10);
  }
  // The calibrated LGM and lognormal models report none.
  EXPECT_FALSE(build_one(configuration(kSofr, ModelConfiguration::Lgm{0.03, GaussianParameterSource::calibrated(caplets)}))
                   .calibration_records.has_value());
}

// Calibrated sigmas are on the Hull-White clock: a calibrated rate model runs on it whatever
// day counter the configuration names, so the same market gives the same paths.
TEST_F(SimulationBuilderTest, ACalibratedRateModelRunsOnTheClockItWasCalibratedOn) {
  const ModelCalibrationConfiguration caplets{CalibrationSource::surface(kTerm3m),
                                              {std::nullopt, std::nullopt, Strike::absolute(0.04)}};
  const ModelConfiguration models[] = {ModelConfiguration::HullWhite{0.03, GaussianParameterSource::calibrated(caplets)},
                                       ModelConfiguration::Lgm{0.03, GaussianParameterSource::calibrated(caplets)}};
  for (const ModelConfiguration& model : models) {
    SCOPED_TRACE(model.debug_string());
    const BuiltSimulation on_365 = build_one(configuration(kSofr, model));
    SimulationConfiguration actual_360 = configuration(kSofr, model);
    actual_360.day_counter = DayCounter::Actual360;
    const BuiltSimulation on_360 = build_one(actual_360);
    // On Actual360 the year would last 365/360 and the step would be about 0.0845 instead of
    // 0.0833. Exact equality of the step and of the paths shows that the configured day counter
    // had no effect.
    EXPECT_EQ(on_360.simulation->dt(), on_365.simulation->dt());
    for (std::size_t p = 0; p < on_365.simulation->path().size(); ++p) {
      for (std::size_t i = 0; i < on_365.simulation->dates().size(); ++i) {
        EXPECT_EQ(on_360.simulation->path()[p][i].value(), on_365.simulation->path()[p][i].value());
      }
    }
  }
}

TEST_F(SimulationBuilderTest, ErrorTable) {
  SimulationConfiguration other_frequency = configuration(kSofr, hull_white(0.03, 0.01));
  other_frequency.frequency = Frequency::OtherFrequency;
  // 2,000,000 paths on 12 dates make 24,000,000 values, above the cap of 20,000,000.
  SimulationConfiguration huge = configuration(kSofr, hull_white(0.03, 0.01), Period(1, TimeUnit::Years), 2'000'000);
  // Some rows break two rules at once to pin the order of the checks: the ESTR row without paths
  // has no curve either, yet the path count is what gets reported. The sigma of -1e-300 shows that
  // the sign test has no tolerance.
  const struct {
    SimulationConfiguration configuration;
    CvErrorKind kind;
    std::string text;
  } cases[] = {
      // Refused before anything is built, as a script or an XVA run of no paths is.
      {configuration(MarketIndexKind::ESTR, lgm(0.02, 0.01), Period(6, TimeUnit::Months), 0),
       CvErrorKind::InvalidValue,
       "Invalid value error: Simulation for ESTR has no paths: n_paths must be positive (1000 when it is left out)"},
      {configuration(kSofr, hull_white(0.03, 0.01), Period(0, TimeUnit::Days)), CvErrorKind::InvalidValue,
       "Invalid value error: Simulation for SOFR has an empty date grid"},
      {configuration(kSofr, hull_white(0.03, 0.01), Period(-3, TimeUnit::Months)), CvErrorKind::InvalidValue,
       "Invalid value error: Simulation for SOFR has an empty date grid"},
      {configuration(MarketIndexKind::ESTR, hull_white(0.03, 0.01)), CvErrorKind::NotFound,
       "Not found error: Discount curve not found for index ESTR"},
      {configuration(kSofr, hull_white(0.03, -1e-300)), CvErrorKind::InvalidValue,
       "Invalid value error: Gaussian short-rate sigma must be finite and non-negative, got -1e-300"},
      {configuration(kSofr, hull_white(kNaN, 0.01)), CvErrorKind::InvalidValue,
       "Invalid value error: Hull-White alpha must be finite, got NaN"},
      {configuration(kSofr, lgm(kNaN, 0.01)), CvErrorKind::InvalidValue,
       "Invalid value error: LgmRateModel: lambda must be finite, got NaN"},
      {configuration(kSofr, lgm(0.01, -0.01)), CvErrorKind::InvalidValue,
       "Invalid value error: Gaussian short-rate sigma must be finite and non-negative, got -0.01"},
      // The SOFR fixings stop the day before the evaluation date; the missing fixing is
      // reported before the invalid volatility.
      {configuration(kSofr, lognormal(-0.2)), CvErrorKind::NotFound,
       "Not found error: Fixings of index SOFR for date 2025-01-15 not found in fixings data."},
      {configuration(kStock, lognormal(std::numeric_limits<double>::infinity())), CvErrorKind::InvalidValue,
       "Invalid value error: Lognormal volatility must be finite and non-negative, got inf"},
      {configuration(kStock, lognormal(0.2, kNaN)), CvErrorKind::InvalidValue,
       "Invalid value error: BrownianMotion: dividend_rate must be finite, got NaN"},
      {other_frequency, CvErrorKind::InvalidValue,
       "Invalid value error: Simulation for SOFR has frequency OtherFrequency, which spaces no date grid"},
      {huge, CvErrorKind::InvalidValue, "Invalid value error: Simulation of 2000000 paths on 12 dates exceeds 20000000 values"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    expect_cv_error([&] { (void)build_one(c.configuration); }, c.kind, c.text);
  }
  // A horizon past the last representable date fails in the date arithmetic.
  try {
    (void)build_one(configuration(kSofr, hull_white(0.03, 0.01), Period(300000, TimeUnit::Years)));
    ADD_FAILURE() << "no error";
  } catch (const CvError& e) {
    EXPECT_EQ(e.kind(), CvErrorKind::InvalidValue) << e.text();
  }
}

// -0.0 compares equal to zero, so a test for negative values lets it through, unlike the -1e-300
// refused above. Zero reversion is a valid model, with and without volatility.
TEST_F(SimulationBuilderTest, NegativeZeroVolatilitiesAndZeroReversionAreAccepted) {
  EXPECT_NO_THROW((void)build_one(configuration(kSofr, hull_white(0.0, -0.0))));
  EXPECT_NO_THROW((void)build_one(configuration(kSofr, hull_white(0.0, 0.01))));
  EXPECT_NO_THROW((void)build_one(configuration(kStock, lognormal(-0.0))));
}

// The first failure ends the build: nothing of the list is returned.
TEST_F(SimulationBuilderTest, AFailingConfigurationFailsTheWholeList) {
  // The valid SOFR entry comes first, so the failure of the second has to discard work that would
  // have succeeded on its own. The error is the one the ESTR entry gives when built alone.
  expect_cv_error(
      [&] {
        (void)SimulationBuilder::build(
            {configuration(kSofr, hull_white(0.03, 0.01)), configuration(MarketIndexKind::ESTR, lgm(0.01, 0.01))}, market());
      },
      CvErrorKind::NotFound, "Not found error: Discount curve not found for index ESTR");
}

}  // namespace simulation_builder_test
}  // namespace
}  // namespace corvane
