/*
 * Calibrates Hull-White volatilities to an example market and checks the result against the quotes
 * it came from. One market is loaded for the whole suite: quotes give a SOFR curve, a swaption
 * cube and a caplet surface, and a calibration configuration selects the instruments from one of
 * them. Each calibration leaves a schedule of sigmas and a record per instrument, which the tests
 * compare with quotes, with hand-computed terms and with recalibration to bumped quotes. Failures
 * must name their cause and leave the model as it was.
 */
#include "models/hull_white_calibration.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

#include "ad/tape.hpp"
#include "models/hull_white.hpp"
#include "models/hull_white_sigma_dependence.hpp"
#include "quotes/quote_store.hpp"
#include "quotes/quote_store_records.hpp"
#include "rates/bootstrapping/multi_curve_bootstrapper.hpp"
#include "rates/curve_configuration.hpp"
#include "rates/plain_curve.hpp"
#include "support/example_files.hpp"
#include "support/expect_cv_error.hpp"
#include "support/sofr_indices.hpp"
#include "utils/record_reader.hpp"
#include "volatility/interpolated_volatility_cube.hpp"
#include "volatility/model_calibration_configuration.hpp"
#include "volatility/volatility_cube_builder.hpp"
#include "volatility/volatility_cube_configuration.hpp"
#include "volatility/volatility_surface_builder.hpp"
#include "volatility/volatility_surface_configuration.hpp"

namespace corvane {
namespace {
namespace hull_white_calibration_test {

using testing::example_file;

const MarketIndex kTerm3m = MarketIndexKind::TermSOFR3m;
const Period k1Y(1, TimeUnit::Years);
const Period k2Y(2, TimeUnit::Years);
const Period k5Y(5, TimeUnit::Years);
const Period k10Y(10, TimeUnit::Years);

// Spells the identifier under which the quote store holds a swaption: swaption("1Y", "5Y") is
// Swaption_USD_SOFR_1Y_5Y_ATM_Normal. Strikes off the money carry their rule, as in
// "Relative_-0.01".
std::string swaption(const std::string& expiry, const std::string& tenor, const std::string& strike = "ATM") {
  return "Swaption_USD_SOFR_" + expiry + "_" + tenor + "_" + strike + "_Normal";
}

template <class Configuration>
std::vector<Configuration> rejecting(std::vector<Configuration> configurations) {
  // Overrides whatever policy the example files set, so a calibration that reads outside the
  // quoted nodes fails the test instead of going through on an extrapolated volatility.
  for (auto& c : configurations) c.extrapolation_policy = ExtrapolationPolicy::Reject;
  return configurations;
}

// The example market: the SOFR curve bootstrapped from the USD quotes, the swaption cube
// and caplet surface built from the volatility quotes, every lookup outside the nodes
// refused.
struct ExampleMarket {
  QuoteStore vol_quotes;
  std::unordered_map<MarketIndex, DiscountCurveElement> curves;
  VolatilitySurfaceElements surfaces;
  VolatilityCubeElements cubes;

  VolatilityElementsView volatilities() const { return {surfaces, cubes}; }
  // at() throws if the bootstrap produced no SOFR curve, so a broken example market can't pass for
  // an empty one.
  PlainCurve curve() const { return PlainCurve(curves.at(kSofr).curve()); }
};

ExampleMarket load_example_market() {
  // The volatility quotes come first because both builders below read them from m, and the tests
  // later look up quoted levels and the reference date in the same store.
  ExampleMarket m{QuoteStore::from_records(read_json_text<QuoteStoreRecords>(example_file("market/quotes_vol.json"))),
                  {}, {}, {}};
  const QuoteStore usd = QuoteStore::from_records(read_json_text<QuoteStoreRecords>(example_file("market/quotes_usd.json")));
  std::vector<CurveConfiguration> sofr;
  for (auto& c : read_json_text<std::vector<CurveConfiguration>>(example_file("config/curves.json"))) {
    // The example file may configure other curves too. Only SOFR is kept, because the bootstrapper
    // below discounts on SOFR and is given an empty FX store.
    if (c.market_index == kSofr) sofr.push_back(c);
  }
  m.curves = MultiCurveBootstrapper(sofr, BootstrapDiscountPolicy(kSofr, Currency::USD), FxStore(), std::nullopt)
                 .bootstrap(usd, Level::Mid);
  m.cubes = VolatilityCubeBuilder::build(
      rejecting(read_json_text<std::vector<VolatilityCubeConfiguration>>(example_file("config/volatility_cubes.json"))),
      m.vol_quotes, Level::Mid);
  m.surfaces = VolatilitySurfaceBuilder::build(
      rejecting(read_json_text<std::vector<VolatilitySurfaceConfiguration>>(example_file("config/volatility_surfaces.json"))),
      m.vol_quotes, Level::Mid);
  return m;
}

class HullWhiteCalibrationExamples : public ::testing::Test {
 protected:
  // Loading parses several files and bootstraps a curve, so it is done once for the suite. Tests
  // share the object and must not change it: those that need other quotes copy the store first.
  static void SetUpTestSuite() { market_ = new ExampleMarket(load_example_market()); }
  static void TearDownTestSuite() {
    delete market_;
    // Cleared so that the static pointer doesn't dangle once the suite is over.
    market_ = nullptr;
  }

  // Builds a configuration that picks swaptions from the SOFR cube by expiry and tenor. Without a
  // strike the basket leaves the choice open, which works only where a pillar has a single quote.
  static ModelCalibrationConfiguration cube_basket(std::vector<Period> expiries, std::vector<Period> tenors,
                                                   std::optional<Strike> strike) {
    return {CalibrationSource::cube(kSofr), {std::move(expiries), std::move(tenors), strike}};
  }

  // A calibrated model on the example curve, the volatilities read from `volatilities`.
  static HullWhite calibrated(const ModelCalibrationConfiguration& configuration, const PlainCurve& curve,
                              const VolatilityElementsView& volatilities, double alpha = 0.03) {
    // The model is given the address of the caller's curve, not of a local, so it can be returned
    // from here. Callers keep the curve in a named variable that lives as long as the model.
    HullWhite model{std::nullopt, std::nullopt, &curve, alpha};
    model.calibrate_with_configuration(configuration, volatilities, market_->vol_quotes, curve, Level::Mid);
    return model;
  }

  static void expect_every_instrument_repriced(const HullWhite& model, std::size_t count) {
    ASSERT_TRUE(model.calibration_quality.has_value());
    // The count is checked before the loop, since a calibration that silently dropped instruments
    // would otherwise pass on those that are left.
    ASSERT_EQ(model.calibration_quality->records.size(), count);
    for (const HullWhiteCalibrationRecord& r : model.calibration_quality->records) {
      SCOPED_TRACE(r.identifier);
      EXPECT_GT(r.market_price, 0.0);
      EXPECT_LT(std::fabs(r.price_error()), 1e-12);
      // A small price error alone is not enough: a sigma that collapsed to nearly zero fails as
      // well, as does an instrument with no market price to match.
      EXPECT_GT(r.calibrated_sigma, 1e-8);
    }
  }

  static ExampleMarket* market_;
};

ExampleMarket* HullWhiteCalibrationExamples::market_ = nullptr;

TEST_F(HullWhiteCalibrationExamples, OneAtmSwaptionPerExpiryRepricesAtItsQuotedVolatility) {
  const PlainCurve curve = market_->curve();
  // ATM swaptions of the example, one per expiry, on a cube of their own nodes.
  VolatilityCubeConfiguration basket =
      rejecting(read_json_text<std::vector<VolatilityCubeConfiguration>>(example_file("config/volatility_cubes.json")))[0];
  // Deliberately out of expiry order, so that the labels checked at the end show the calibration
  // sorts by pillar date. The expiries differ, because a piecewise-constant sigma takes one
  // instrument each.
  basket.quotes = {swaption("10Y", "1Y"), swaption("1Y", "10Y"), swaption("5Y", "5Y"), swaption("2Y", "10Y")};
  const auto cubes = VolatilityCubeBuilder::build({basket}, market_->vol_quotes, Level::Mid);
  HullWhite model{std::nullopt, std::nullopt, &curve, 0.03};
  // The empty basket selects nothing in particular, so all four quotes of this small cube become
  // instruments.
  model.calibrate_with_configuration({CalibrationSource::cube(kSofr), {}}, {market_->surfaces, cubes},
                                     market_->vol_quotes, curve, Level::Mid);
  expect_every_instrument_repriced(model, 4);
  // Each ATM quote is read at its own node (key 0), so its quoted volatility is used as is.
  for (const HullWhiteCalibrationRecord& r : model.calibration_quality->records) {
    SCOPED_TRACE(r.identifier);
    // Compared exactly: a read at a node must return the quote itself, with no interpolation
    // error.
    EXPECT_EQ(r.market_vol, market_->vol_quotes.quote(r.identifier)->levels.mid);
    EXPECT_EQ(r.effective_strike, r.forward_rate);
  }
  // In pillar-date order (a swaption's is its expiry), the labels naming the instruments.
  EXPECT_EQ(*model.vol_func->labels, (std::vector<std::string>{swaption("1Y", "10Y"), swaption("2Y", "10Y"),
                                                               swaption("5Y", "5Y"), swaption("10Y", "1Y")}));
}

// The terms an instrument is priced on, against the underlying's own conventions: expiry
// on Actual/365 (the option's time, whatever the curve's Actual/360), an annual fixed leg
// accruing on Actual/360, and the forward the rate at which that leg is worth the floating
// leg's P(E) - P(end).
TEST_F(HullWhiteCalibrationExamples, SwaptionTermsAreOnTheClockAndTheFixedLegsOwnDayCount) {
  const PlainCurve curve = market_->curve();
  const Date today = market_->vol_quotes.reference_date();
  const CalibrationInstrument instrument =
      build_calibration_instruments(std::vector<std::string>{swaption("2Y", "5Y")}, market_->vol_quotes, Level::Mid,
                                    std::nullopt, today)[0];
  const HullWhiteCalibrationParameters params = extract_calibration_params(instrument, today, curve);
  const Date expiry(2027, 1, 15);
  // Neither 2025 nor 2026 has a leap day, so two years from the reference date are 730 days and
  // the time is exactly 2. The curve's Actual/360 would give about 2.028.
  EXPECT_EQ(params.t, 730.0 / 365.0);
  EXPECT_EQ(params.big_t, (Date(2032, 1, 15) - today) / 365.0);
  double annuity = 0.0;
  Date start = expiry;
  std::vector<std::pair<double, double>> leg;
  // Five annual periods, each starting where the one before ended. The period from January 2028
  // contains a leap day, so it accrues 366 / 360 where the others accrue 365 / 360, which a flat
  // yearly accrual would miss.
  for (int year = 2028; year <= 2032; ++year) {
    const Date end(year, 1, 15);
    annuity += (end - start) / 360.0 * curve.discount_factor(end);
    // Each entry pairs the payment time on Actual/365 with the accrual on Actual/360. Swapping the
    // two day counts would change both numbers, and the exact comparison below would catch it.
    leg.emplace_back((end - today) / 365.0, (end - start) / 360.0);
    start = end;
  }
  EXPECT_EQ(calibration_fixed_leg(instrument, today), leg);
  EXPECT_NEAR(params.annuity, annuity, 1e-15);
  // After the loop start has moved on to the last payment date, so the numerator is P(E) - P(end).
  EXPECT_NEAR(params.forward_rate, (curve.discount_factor(expiry) - curve.discount_factor(start)) / annuity, 1e-15);
}

TEST_F(HullWhiteCalibrationExamples, CapletBasketRepricesUnderReject) {
  const PlainCurve curve = market_->curve();
  // No expiries or tenors are given, so every caplet pillar of the surface takes part, and the
  // strike settles which quote stands for each.
  const ModelCalibrationConfiguration configuration{CalibrationSource::surface(kTerm3m),
                                                    {std::nullopt, std::nullopt, Strike::absolute(0.04)}};
  const HullWhite model = calibrated(configuration, curve, market_->volatilities());
  expect_every_instrument_repriced(model, 5);
  for (std::size_t k = 1; k < model.vol_func->schedule.size(); ++k) {
    // Times must rise strictly: two equal ones would leave a sigma with no interval on which to
    // apply.
    EXPECT_GT(model.vol_func->schedule[k].first, model.vol_func->schedule[k - 1].first);
  }
  for (const HullWhiteCalibrationRecord& r : model.calibration_quality->records) {
    SCOPED_TRACE(r.identifier);
    // The pillar's quote at the basket's strike stands for it, though the 0.03 one comes first.
    EXPECT_EQ(r.effective_strike, 0.04);
    EXPECT_EQ(r.quote_strike, Strike::absolute(0.04));
    EXPECT_NE(r.identifier.find("_Absolute_0.04_"), std::string::npos);
    // A caplet has an expiry but no swap tenor, so the record leaves it empty.
    EXPECT_FALSE(r.tenor.has_value());
    EXPECT_EQ(r.market_vol, market_->vol_quotes.quote(r.identifier)->levels.mid);
  }
}

// d sigma_i / d market volatility j on the tape: each sigma swept with the volatilities as
// leaves and the curve as it is.
Matrix sigmas_by_volatility(const HullWhite& model, const InterestRatesTermStructure<Dual>& curve) {
  const auto& records = model.calibration_quality->records;
  const std::size_t n = records.size();
  // Row i is sigma i and column j is volatility j, both in the order of the calibration records.
  Matrix jacobian(n, std::vector<double>(n, 0.0));
  for (std::size_t i = 0; i < n; ++i) {
    // Each row has a recording of its own, so adjoints left by one sigma's sweep can't add to
    // those of the next.
    Tape::start_recording();
    std::vector<Dual> volatilities;
    // Created after recording starts, so they are leaves on the tape, and before the mark, so the
    // sweep from a sigma runs back through the dependence and stops at them.
    for (const HullWhiteCalibrationRecord& r : records) volatilities.emplace_back(r.market_vol);
    Tape::set_mark();
    const std::vector<Dual> sigmas = model.vol_func->dependence->sigmas(curve, volatilities);
    // The derivatives mean something only if the replay on the tape lands on the calibrated sigma,
    // so the value is checked before the sweep.
    EXPECT_EQ(sigmas[i].value(), model.vol_func->schedule[i].second);
    sigmas[i].backward_to_mark();
    // Read before the rewind below, which clears the nodes that these adjoints belong to.
    for (std::size_t j = 0; j < n; ++j) jacobian[i][j] = v_part(volatilities[j].adjoint());
    Tape::stop_recording();
    Tape::rewind_to_init();
  }
  return jacobian;
}

// A quote moves its own sigma and the next one, which restores the factor variance its
// instrument was priced at: so no later sigma moves, and the tape's d sigma / d volatility
// is lower bidiagonal.
TEST_F(HullWhiteCalibrationExamples, AQuoteMovesItsOwnSigmaAndTheNextAsRecalibrationDoes) {
  const PlainCurve curve = market_->curve();
  // One tenor and three different expiries give three sigmas, the fewest that show a later sigma
  // left unmoved: the first quote may move sigmas 0 and 1 but not 2.
  const ModelCalibrationConfiguration configuration = cube_basket({k1Y, k2Y, k5Y}, {k5Y}, Strike::atm());
  const HullWhite model = calibrated(configuration, curve, market_->volatilities());
  const Matrix jacobian = sigmas_by_volatility(model, market_->curves.at(kSofr).curve());
  const auto& records = model.calibration_quality->records;
  ASSERT_EQ(jacobian.size(), 3u);
  const double h = 1e-5;
  for (std::size_t j = 0; j < records.size(); ++j) {
    SCOPED_TRACE(records[j].identifier);
    std::vector<double> moved_sigmas[2];
    for (int side = 0; side < 2; ++side) {
      // A copy, because the suite's market is shared and a bump left in it would shift the results
      // of other tests.
      QuoteStore quotes = market_->vol_quotes;
      Quote quote = *quotes.quote(records[j].identifier);
      quote.levels.mid = *quote.levels.mid + (side == 0 ? h : -h);
      quotes.add_quote(quote);
      // The cube took its values from the quotes when it was built, so it has to be rebuilt from
      // the bumped store. Passing the new quotes along with the old cube would leave the
      // volatility read unmoved.
      const auto cubes = VolatilityCubeBuilder::build(
          rejecting(read_json_text<std::vector<VolatilityCubeConfiguration>>(example_file("config/volatility_cubes.json"))),
          quotes, Level::Mid);
      HullWhite moved{std::nullopt, std::nullopt, &curve, 0.03};
      moved.calibrate_with_configuration(configuration, {market_->surfaces, cubes}, quotes, curve, Level::Mid);
      for (const auto& [t, sigma] : moved.vol_func->schedule) moved_sigmas[side].push_back(sigma);
    }
    for (std::size_t i = 0; i < records.size(); ++i) {
      SCOPED_TRACE(i);
      // Side 0 is up and side 1 is down, so this is a central difference over 2e-5 in volatility,
      // and its error is of second order in h.
      const double difference = (moved_sigmas[0][i] - moved_sigmas[1][i]) / (2.0 * h);
      // The tolerance is scaled by the column's diagonal entry. Scaled by the entry itself it
      // would be zero wherever the derivative is zero, and rounding in the difference would fail
      // the test.
      EXPECT_NEAR(jacobian[i][j], difference, 1e-5 * std::fabs(jacobian[j][j]));
      if (i != j && i != j + 1) {
        // Exact, unlike the check above: the tape must hold no dependence at all here, not just a
        // small one.
        EXPECT_EQ(jacobian[i][j], 0.0);
      }
    }
    EXPECT_GT(jacobian[j][j], 0.0);
    if (j + 1 < records.size()) {
      // Raising quote j raises the variance up to its expiry. The total up to the next expiry is
      // fixed by the next quote, so the sigma between the two has to fall to make up for it.
      EXPECT_LT(jacobian[j + 1][j], 0.0);
    }
  }
}

TEST_F(HullWhiteCalibrationExamples, TwoStrikesPerPillarNeedABasketStrike) {
  const PlainCurve curve = market_->curve();
  // The 1Y into 5Y pillar is quoted both at the money and 1 % below, and with no strike rule
  // nothing says which to use. The message has to name both quotes and the setting that decides.
  expect_cv_error([&] { (void)calibrated(cube_basket({k1Y}, {k5Y}, std::nullopt), curve, market_->volatilities()); },
                  CvErrorKind::InvalidValue,
                  CvError::invalid_value("Calibration selected multiple smile nodes for expiry 1Y and tenor 5Y: " +
                                         swaption("1Y", "5Y", "Relative_-0.01") + " and " + swaption("1Y", "5Y") +
                                         ". Set calibration_basket.strike to choose one strike rule per pillar: "
                                         "\"Atm\", {\"Absolute\": x} or {\"Relative\": x}")
                      .text());
  // With one, the pillar's quote at that strike stands for it (the ATM quote for Atm), or,
  // when the smile has none there, its first quote (1 % below the money, key -0.01), read
  // at the strike given.
  const struct {
    Strike strike;
    double key;  // where the node is read: the strike's offset from the forward
    std::string identifier;
    Strike quote_strike;
  } cases[] = {{Strike::relative(0.004), 0.004, swaption("1Y", "5Y", "Relative_-0.01"), Strike::relative(-0.01)},
               {Strike::atm(), 0.0, swaption("1Y", "5Y"), Strike::atm()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.strike.debug_string());
    const HullWhite model = calibrated(cube_basket({k1Y}, {k5Y}, c.strike), curve, market_->volatilities());
    expect_every_instrument_repriced(model, 1);
    const HullWhiteCalibrationRecord& r = model.calibration_quality->records[0];
    // In the first case no quote stands at +0.004, so the instrument is the quote at -0.01,
    // although its volatility is read at 0.004. In the second the ATM quote matches and supplies
    // both.
    EXPECT_EQ(r.identifier, c.identifier);
    // The record keeps where the quote stands, whatever the basket's strike.
    EXPECT_EQ(r.tenor, k5Y);
    EXPECT_EQ(r.quote_strike, c.quote_strike);
    EXPECT_NEAR(r.effective_strike, r.forward_rate + c.key, 1e-17);
    // The expected volatility is read from the cube at the key in force. Reading at the quote's
    // own strike would give the volatility at -0.01 in the first case.
    EXPECT_EQ(r.market_vol, market_->cubes.at(kSofr).cube().volatility_from_period(k1Y, k5Y, c.key).value());
  }
}

TEST_F(HullWhiteCalibrationExamples, AnAtmBasketStrikeOnAnAbsoluteStrikeSurfaceReadsAtTheForward) {
  const PlainCurve curve = market_->curve();
  const ModelCalibrationConfiguration configuration{CalibrationSource::surface(kTerm3m),
                                                    {std::vector<Period>{k1Y}, std::nullopt, Strike::atm()}};
  const HullWhite model = calibrated(configuration, curve, market_->volatilities());
  expect_every_instrument_repriced(model, 1);
  const HullWhiteCalibrationRecord& r = model.calibration_quality->records[0];
  // On the cube an ATM read uses key 0, but this surface is keyed by the strike itself, so at the
  // money has to become the forward. A key of 0 would ask for the volatility at a zero strike.
  EXPECT_EQ(r.effective_strike, r.forward_rate);
  EXPECT_EQ(r.market_vol, market_->surfaces.at(kTerm3m).surface().volatility_from_period(k1Y, r.forward_rate).value());
}

// The builders refuse a cube of Normal quotes configured as Black; one made by hand is
// still refused when calibrating.
TEST_F(HullWhiteCalibrationExamples, ANormalQuoteAgainstABlackCubeFails) {
  const PlainCurve curve = market_->curve();
  const std::string quote = swaption("1Y", "5Y");
  // A single node, 1Y into 5Y at key 0, which is exactly what the basket below asks for. The
  // lookup therefore succeeds, and only the convention can be at fault.
  const VolatilityCubeNodes nodes{{k1Y, {{k5Y, {{F64Key(0.0), Dual(0.01)}}}}}};
  VolatilityCubeElements black;
  // The cube is labelled with a Normal quote while declaring Black volatilities. The instrument
  // identifier leads the calibration back to that quote, and so to the mismatch.
  black.emplace(kSofr, VolatilityCubeElement(kSofr, std::make_shared<InterpolatedVolatilityCube>(
                                                        InterpolatedVolatilityCube(kSofr, nodes, Date(2025, 1, 15),
                                                                                   VolatilityType::Black,
                                                                                   ExtrapolationPolicy::Reject,
                                                                                   SmileType::Strike)
                                                            .with_labels({quote})
                                                            .with_calibration_instrument_ids({quote}))));
  HullWhite model{std::nullopt, std::nullopt, &curve, 0.03};
  expect_cv_error(
      [&] {
        model.calibrate_with_configuration(cube_basket({k1Y}, {k5Y}, Strike::atm()), {market_->surfaces, black},
                                           market_->vol_quotes, curve, Level::Mid);
      },
      CvErrorKind::InvalidValue,
      CvError::invalid_value("Volatility convention mismatch for " + quote +
                             ": quote is Normal but the calibration source is Black")
          .text());
  // The model started without a volatility function and must not be left with a partial one.
  EXPECT_FALSE(model.vol_func.has_value());
}

// Instruments sharing an expiry leave a sigma no span of its own: refused by name, and the
// model keeps what it had.
TEST_F(HullWhiteCalibrationExamples, TwoInstrumentsOnOneExpiryAreRefused) {
  const PlainCurve curve = market_->curve();
  // Starting from a constant 0.01 gives the schedule {{0.0, 0.01}}, a state that a calibration
  // would replace, so the last check can tell that nothing was written.
  HullWhite model = HullWhite{std::nullopt, std::nullopt, &curve, 0.03}.with_constant_volatility(0.01);
  expect_cv_error(
      [&] {
        // Two expiries by two tenors give four instruments and two clashes. The error names the
        // first pair, both expiring in 1Y.
        model.calibrate_with_configuration(cube_basket({k1Y, k2Y}, {k2Y, k5Y}, Strike::atm()),
                                           market_->volatilities(), market_->vol_quotes, curve, Level::Mid);
      },
      CvErrorKind::InvalidValue,
      CvError::invalid_value("Calibration instruments " + swaption("1Y", "2Y") + " and " + swaption("1Y", "5Y") +
                             " expire together: a piecewise-constant sigma takes one instrument per expiry; select "
                             "one tenor per expiry")
          .text());
  EXPECT_EQ(model.vol_func->schedule, (std::vector<std::pair<double, double>>{{0.0, 0.01}}));
}

TEST_F(HullWhiteCalibrationExamples, BadInputFailsAndLeavesTheModelAsItWas) {
  const PlainCurve curve = market_->curve();
  const CalibrationInstrument instrument =
      build_calibration_instruments(std::vector<std::string>{swaption("1Y", "5Y")}, market_->vol_quotes, Level::Mid,
                                    std::nullopt, market_->vol_quotes.reference_date())[0];
  const Date today = market_->vol_quotes.reference_date();
  // Calibrates a fresh model to one real swaption whose volatility is replaced, so each call has a
  // single bad input. Any error is rethrown after the model has been checked, which lets the
  // caller judge its kind and text.
  const auto calibrate = [&](double alpha, double volatility) {
    HullWhite model = HullWhite{std::nullopt, std::nullopt, &curve, alpha}.with_constant_volatility(0.01);
    CalibrationInstrument moved = instrument;
    moved.value = volatility;
    try {
      model.calibrate_to_instruments(std::span(&moved, 1), today, curve);
    } catch (...) {
      // Checked inside the handler because the model goes out of scope once the error leaves this
      // lambda.
      EXPECT_EQ(model.vol_func->schedule, (std::vector<std::pair<double, double>>{{0.0, 0.01}}));
      throw;
    }
  };
  // The volatility 0.01 is an ordinary one, so only alpha can cause this error.
  expect_cv_error([&] { calibrate(std::nan(""), 0.01); }, CvErrorKind::InvalidValue,
                  CvError::invalid_value("Hull-White alpha must be finite, got NaN").text());
  // A Normal volatility of 1000 % is beyond any sigma up to 2.
  expect_cv_error([&] { calibrate(0.03, 10.0); }, CvErrorKind::Solver,
                  CvError::solver("Bisection requires a sign change over the bracket.").text());
  expect_cv_error(
      [&] {
        (void)build_calibration_instruments(std::vector<std::string>{"Swaption_USD_SOFR_3Y_5Y_ATM_Normal"},
                                            market_->vol_quotes, Level::Mid, std::nullopt, today);
      },
      CvErrorKind::NotFound, CvError::not_found("Calibration quote not found: Swaption_USD_SOFR_3Y_5Y_ATM_Normal").text());
}

// A cap is a strip of caplets with no single-sigma closed form here: a cap quote in a
// basket is refused by name, even behind instruments that calibrate, and the model keeps
// what it had.
TEST_F(HullWhiteCalibrationExamples, ACapQuoteInTheBasketIsAnUnsupportedInstrument) {
  const PlainCurve curve = market_->curve();
  const std::string cap = "CapFloor_USD_TermSOFR3m_5Y_Quarterly_Absolute_0.04_Normal";
  QuoteStore quotes = market_->vol_quotes;
  // Added to a copy of the store, so the cap is a valid quote that can be found. The refusal then
  // rests on its kind and not on a missing quote.
  quotes.add_quote({QuoteDetails::parse(cap), {0.009, std::nullopt, std::nullopt}});
  const Date today = quotes.reference_date();
  const std::vector<CalibrationInstrument> basket = build_calibration_instruments(
      std::vector<std::string>{swaption("1Y", "5Y"), cap}, quotes, Level::Mid, std::nullopt, today);
  // Building the basket accepts the cap, and these checks show that it gets that far. It is turned
  // away later, when the calibration extracts the parameters of each instrument.
  ASSERT_EQ(basket.size(), 2u);
  ASSERT_EQ(basket[1].instrument.kind(), CalibrationInstrumentKind::CapFloor);
  HullWhite model = HullWhite{std::nullopt, std::nullopt, &curve, 0.03}.with_constant_volatility(0.01);
  // The swaption in front can be calibrated, so a sigma may already exist when the cap is met. The
  // model may take over results only once the whole basket has succeeded.
  expect_cv_error([&] { model.calibrate_to_instruments(basket, today, curve); }, CvErrorKind::InvalidValue,
                  CvError::invalid_value(
                      "extract_calibration_params: unsupported instrument type CalibrationInstrumentType::CapFloor")
                      .text());
  EXPECT_EQ(model.vol_func->schedule, (std::vector<std::pair<double, double>>{{0.0, 0.01}}));
  // The quality records must stay absent too, or they would describe a calibration that the model
  // doesn't hold.
  EXPECT_FALSE(model.calibration_quality.has_value());
}

// The quote's own strike decides how its smile is keyed, and the strike in force decides where
// that smile is read. Quotes with an absolute strike are keyed by the strike itself, so ATM
// becomes the forward and a relative strike is added to it. ATM and relative quotes are keyed by
// the offset from the forward, so ATM becomes 0 and an absolute strike has the forward taken off.
TEST(HullWhiteCalibrationSmileKey, ReadsEachQuoteUnderTheKeyItWasStoredWith) {
  // With this forward an absolute strike of 0.05 is the offset 0.009 for an ATM quote, and a
  // relative 0.01 is the strike 0.051 for an absolute one.
  const double forward = 0.041;
  const struct {
    const char* name;
    std::optional<Strike> own;
    std::optional<Strike> in_force;
    double key;
  } cases[] = {
      {"absolute quote", Strike::absolute(0.03), Strike::absolute(0.03), 0.03},
      {"absolute quote, ATM basket", Strike::absolute(0.03), Strike::atm(), forward},
      {"absolute quote, relative basket", Strike::absolute(0.03), Strike::relative(0.01), forward + 0.01},
      {"ATM quote", Strike::atm(), Strike::atm(), 0.0},
      {"ATM quote, relative basket", Strike::atm(), Strike::relative(-0.005), -0.005},
      {"ATM quote, absolute basket", Strike::atm(), Strike::absolute(0.05), 0.05 - forward},
      {"relative quote", Strike::relative(0.01), Strike::relative(0.01), 0.01},
      // No strike in force counts as ATM, and a quote without one is keyed as the ATM quotes.
      {"absolute quote, no strike", Strike::absolute(0.03), std::nullopt, forward},
      {"quote without a strike", std::nullopt, Strike::absolute(0.05), 0.05 - forward},
      {"neither has a strike", std::nullopt, std::nullopt, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Exact equality, since a key that is off by rounding would miss the node it is meant to hit.
    EXPECT_EQ(calibration_smile_key(c.own, c.in_force, forward), c.key);
  }
}

}  // namespace hull_white_calibration_test
}  // namespace
}  // namespace corvane
