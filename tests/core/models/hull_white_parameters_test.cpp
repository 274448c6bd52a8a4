/*
 * Exercises how a Hull-White model configuration becomes a schedule of (start time, sigma) pairs,
 * and how that schedule becomes the variance of each step on an even time grid. A fixed sigma
 * gives its schedule on construction, while a calibrated one stays empty until it is resolved
 * against curves, volatilities and quotes. Differentiable sigmas are then taken from the resolved
 * parameters and checked against full recalibration on moved quotes. The tests that need a market
 * share one example market, built once for the suite and copied before a quote is moved. The tape
 * is shared state too: a test that records stops and rewinds it before the next recording, and
 * reads the adjoints before doing so.
 */
#include "models/hull_white_parameters.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "ad/tape.hpp"
#include "quotes/quote_store.hpp"
#include "quotes/quote_store_records.hpp"
#include "rates/bootstrapping/multi_curve_bootstrapper.hpp"
#include "rates/curve_configuration.hpp"
#include "support/example_files.hpp"
#include "support/expect_cv_error.hpp"
#include "support/finite_difference.hpp"
#include "support/sofr_indices.hpp"
#include "utils/record_reader.hpp"
#include "volatility/volatility_cube_builder.hpp"
#include "volatility/volatility_cube_configuration.hpp"
#include "volatility/volatility_surface_builder.hpp"
#include "volatility/volatility_surface_configuration.hpp"

namespace corvane {
namespace {
namespace hull_white_parameters_test {

using testing::example_file;

const Period k1Y(1, TimeUnit::Years);
const Period k2Y(2, TimeUnit::Years);
const Period k5Y(5, TimeUnit::Years);
const Period k10Y(10, TimeUnit::Years);

// The one-element list is what makes the resulting schedule a single entry starting at time 0.
ModelConfiguration fixed(double alpha, double sigma) {
  return ModelConfiguration::HullWhite{alpha, GaussianParameterSource::fixed({sigma})};
}

// Selects swaptions on the SOFR cube by expiry and tenor. Each expiry is paired with each tenor,
// so {1Y} with {2Y, 5Y} names two instruments, which resolution refuses because they expire
// together.
ModelConfiguration calibrated(double alpha, std::vector<Period> expiries, std::vector<Period> tenors,
                              std::optional<Strike> strike = Strike::atm()) {
  return ModelConfiguration::HullWhite{
      alpha, GaussianParameterSource::calibrated(
                 {CalibrationSource::cube(kSofr), {std::move(expiries), std::move(tenors), strike}})};
}

TEST(HullWhiteParameters, FixedSigmaIsAOneEntrySchedule) {
  const HullWhiteParameters<double> p(fixed(0.03, 0.012));
  EXPECT_EQ(p.sigma_schedule(), (HullWhiteSigmaSchedule<double>{{0.0, 0.012}}));
  EXPECT_EQ(p.alpha(), 0.03);
  EXPECT_FALSE(p.calibration().has_value());
  EXPECT_FALSE(p.day_counter().has_value());
  EXPECT_FALSE(p.calibration_request().has_value());
  // Negative zero compares equal to zero, so it passes the non-negative check and an equality test
  // could not tell whether its sign survived. The sign bit shows that sigma is stored as given.
  const HullWhiteParameters<double> negative_zero(fixed(0.0, -0.0));
  EXPECT_TRUE(std::signbit(negative_zero.sigma_schedule()[0].second));
  // alpha <= 0 stays allowed: the formulas take their limits.
  EXPECT_EQ(HullWhiteParameters<double>(fixed(-0.01, 0.01)).alpha(), -0.01);
}

TEST(HullWhiteParameters, CalibratedModelAsksForItsCalibrationBeforeItIsResolved) {
  const ModelConfiguration model = calibrated(0.03, {k1Y}, {k5Y});
  const HullWhiteParameters<double> p(model);
  // No sigma exists before resolution, so the schedule is empty rather than filled with a
  // placeholder.
  EXPECT_TRUE(p.sigma_schedule().empty());
  EXPECT_EQ(p.calibration_request(), *model.hull_white()->parameter_source.calibration());
}

// Validation happens in the constructor, before any market data is involved. The calibrated case
// shows that alpha is checked even when there is no sigma yet, and -1e-300 shows that the sign
// check on sigma has no tolerance.
TEST(HullWhiteParameters, RefusesOtherModelsAndValuesThatWouldGiveNaN) {
  const struct {
    ModelConfiguration model;
    std::string text;
  } cases[] = {
      {ModelConfiguration::BrownianMotion{LognormalParameterSource::fixed({0.2}), std::nullopt},
       "BrownianMotion is not a short-rate callable-bond model"},
      {ModelConfiguration::Lgm{0.03, GaussianParameterSource::fixed({0.01})},
       "Callable-bond lattices currently support HullWhite; Lgm support is not yet implemented"},
      {fixed(std::nan(""), 0.01), "Hull-White alpha must be finite, got NaN"},
      {fixed(std::numeric_limits<double>::infinity(), 0.01), "Hull-White alpha must be finite, got inf"},
      {calibrated(std::nan(""), {k1Y}, {k5Y}), "Hull-White alpha must be finite, got NaN"},
      {fixed(0.03, -1e-300), "Gaussian short-rate sigma must be finite and non-negative, got -1e-300"},
      {fixed(0.03, std::numeric_limits<double>::infinity()),
       "Gaussian short-rate sigma must be finite and non-negative, got inf"},
      {fixed(0.03, std::nan("")), "Gaussian short-rate sigma must be finite and non-negative, got NaN"},
  };
  for (const auto& c : cases) {
    // The cases share one assertion, so the trace is what tells a failing row apart.
    SCOPED_TRACE(c.text);
    expect_cv_error([&] { (void)HullWhiteParameters<double>(c.model); }, CvErrorKind::InvalidValue,
                    CvError::invalid_value(c.text).text());
  }
}

// The example SOFR curve, volatility quotes and swaption cube under Reject.
class HullWhiteParametersExamples : public ::testing::Test {
 protected:
  // Runs once for the suite, because bootstrapping and building the volatilities for each test
  // would repeat the same work. The two quote stores come first in the aggregate, and the three
  // built members start empty and are filled from them.
  static void SetUpTestSuite() {
    market_ = new Market{QuoteStore::from_records(read_json_text<QuoteStoreRecords>(example_file("market/quotes_vol.json"))),
                         QuoteStore::from_records(read_json_text<QuoteStoreRecords>(example_file("market/quotes_usd.json"))),
                         {}, {}, {}};
    market_->curves = build_curves(market_->curve_quotes);
    market_->cubes = build_cubes(market_->quotes);
    market_->surfaces = build_surfaces(market_->quotes);
  }
  // A static pointer is not freed by the fixture's own destruction, so the suite releases it here,
  // after its last test.
  static void TearDownTestSuite() {
    delete market_;
    market_ = nullptr;
  }
  static std::unordered_map<MarketIndex, DiscountCurveElement> build_curves(const QuoteStore& quotes) {
    // Keeps the SOFR configurations alone. The resulting map has no ESTR curve, which the failure
    // test uses for its missing-curve case.
    std::vector<CurveConfiguration> sofr;
    for (auto& c : read_json_text<std::vector<CurveConfiguration>>(example_file("config/curves.json"))) {
      if (c.market_index == kSofr) sofr.push_back(c);
    }
    return MultiCurveBootstrapper(sofr, BootstrapDiscountPolicy(kSofr, Currency::USD), FxStore(), std::nullopt)
        .bootstrap(quotes, Level::Mid);
  }
  static VolatilityCubeElements build_cubes(const QuoteStore& quotes) {
    auto configurations =
        read_json_text<std::vector<VolatilityCubeConfiguration>>(example_file("config/volatility_cubes.json"));
    // Overrides whatever policy the configuration file carries, so a calibration here cannot lean
    // on extrapolated volatilities.
    for (auto& c : configurations) c.extrapolation_policy = ExtrapolationPolicy::Reject;
    return VolatilityCubeBuilder::build(configurations, quotes, Level::Mid);
  }

  static VolatilitySurfaceElements build_surfaces(const QuoteStore& quotes) {
    auto configurations =
        read_json_text<std::vector<VolatilitySurfaceConfiguration>>(example_file("config/volatility_surfaces.json"));
    for (auto& c : configurations) c.extrapolation_policy = ExtrapolationPolicy::Reject;
    return VolatilitySurfaceBuilder::build(configurations, quotes, Level::Mid);
  }

  // The order of these members matters: Market is filled by position, with volatility quotes
  // before curve quotes. Both stores have the same type, so swapping them would still compile.
  struct Market {
    QuoteStore quotes;        // the volatility quotes
    QuoteStore curve_quotes;  // the USD curve quotes
    std::unordered_map<MarketIndex, DiscountCurveElement> curves;
    VolatilitySurfaceElements surfaces;
    VolatilityCubeElements cubes;
  };
  // Takes the cubes and quotes from the caller and the rest from the shared market. The quotes
  // pointer may be null, which the tests use to stand for a provider that supplies no quote
  // details.
  static HullWhiteMarketData data(const VolatilityCubeElements& cubes, const QuoteStore* quotes) {
    return {quotes, market_->curves, {market_->surfaces, cubes}, Level::Mid};
  }
  static HullWhiteMarketData data() { return data(market_->cubes, &market_->quotes); }

  // The example market built afresh with the mid of `label` (a curve or a volatility quote)
  // moved by `shift`: everything read from it rebuilt, as a pricing context would.
  static Market moved(const std::string& label, double shift) {
    // Starts from copies of the two stores, so the shared market keeps its values for the other
    // tests.
    Market m{market_->quotes, market_->curve_quotes, {}, {}, {}};
    // The curve store is searched first and the volatility store is the fallback, so a caller
    // passes a label without saying which kind of quote it is.
    QuoteStore& store = m.curve_quotes.quote(label) != nullptr ? m.curve_quotes : m.quotes;
    // A misspelt label stops the test here instead of yielding an unmoved market and a derivative
    // of zero.
    if (store.quote(label) == nullptr) throw std::invalid_argument("no example quote " + label);
    Quote quote = *store.quote(label);
    // The shift is absolute, in the quote's own units, and the quote must have a mid. The change
    // has to be stored before the rebuilds below, as they read the stores.
    quote.levels.mid = *quote.levels.mid + shift;
    store.add_quote(quote);
    m.curves = build_curves(m.curve_quotes);
    m.cubes = build_cubes(m.quotes);
    m.surfaces = build_surfaces(m.quotes);
    return m;
  }

  static Market* market_;
};

HullWhiteParametersExamples::Market* HullWhiteParametersExamples::market_ = nullptr;

// The tests' weighted sum of sigmas, sum_i (i + 1) sigma_i: one number that every sigma moves.
template <Scalar T>
T weighted_sigmas(const HullWhiteSigmaSchedule<T>& schedule) {
  // The unequal weights keep opposite errors in two sigmas from cancelling as they would in a
  // plain sum. For sigmas 0.01, 0.02 and 0.015 the result is 0.01 + 0.04 + 0.045 = 0.095.
  T sum = constant_of<T>(0.0);
  for (std::size_t i = 0; i < schedule.size(); ++i) sum = sum + schedule[i].second * static_cast<double>(i + 1);
  return sum;
}

TEST_F(HullWhiteParametersExamples, FixedSigmaPassesResolutionWithoutMarketData) {
  HullWhiteParameters<double> p(fixed(0.03, 0.01));
  // Null quotes and an index without a curve would each make a calibrated model fail. A fixed one
  // has nothing to calibrate, so resolution must leave it unchanged without looking at either.
  p.resolve_calibration(data(market_->cubes, nullptr), MarketIndexKind::ESTR);
  EXPECT_EQ(p.sigma_schedule(), (HullWhiteSigmaSchedule<double>{{0.0, 0.01}}));
  EXPECT_FALSE(p.calibration().has_value());
  const HullWhiteParameters<Dual> ad = p.ad_parameters(data());
  EXPECT_EQ(ad.sigma_schedule()[0].second.value(), 0.01);
}

TEST_F(HullWhiteParametersExamples, ResolvesACalibrationOnePillarPerExpiry) {
  // Four expiries with a single tenor give four instruments, hence four sigmas.
  HullWhiteParameters<double> p(calibrated(0.03, {k1Y, k2Y, k5Y, k10Y}, {k5Y}));
  p.resolve_calibration(data(), kSofr);
  ASSERT_EQ(p.sigma_schedule().size(), 4u);
  ASSERT_TRUE(p.calibration().has_value());
  // On the Hull-White clock, not on the Actual/360 the curve quotes on.
  ASSERT_NE(market_->curves.at(kSofr).curve().day_counter(), DayCounter::Actual365);
  // The assertion above first establishes that the curve uses another day count. Without it, this
  // check would also pass if the parameters simply took over the curve's clock.
  EXPECT_EQ(p.day_counter(), DayCounter::Actual365);
  // Sigma i runs from the previous expiry (today for the first) to its own.
  const auto& records = p.calibration()->quality.records;
  for (std::size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE(records[i].identifier);
    // With expiries near 1, 2, 5 and 10 years the starts are 0 and then about 1, 2 and 5. The last
    // expiry starts no segment of its own.
    const double start = i == 0 ? 0.0 : records[i - 1].t;
    EXPECT_EQ(p.sigma_schedule()[i], (std::pair<double, double>{start, records[i].calibrated_sigma}));
    // The model must reprice each calibration instrument almost exactly, which is possible because
    // each segment has one free sigma for one price.
    EXPECT_LT(std::fabs(records[i].price_error()), 1e-12);
  }
}

TEST_F(HullWhiteParametersExamples, ResolutionFailuresNameWhatIsMissing) {
  // Each row breaks one input and leaves the others usable, so the error can be tied to that
  // input.
  const struct {
    const char* name;
    ModelConfiguration model;
    const QuoteStore* quotes;
    MarketIndex index;
    CvErrorKind kind;
    std::string text;
  } cases[] = {
      {"no quotes", calibrated(0.03, {k1Y}, {k5Y}), nullptr, kSofr, CvErrorKind::NotFound,
       CvError::not_found("Hull-White calibration quote details were not supplied by the market-data provider").text()},
      {"no curve", calibrated(0.03, {k1Y}, {k5Y}), &market_->quotes, MarketIndexKind::ESTR, CvErrorKind::NotFound,
       CvError::not_found("Calibration curve not found for ESTR").text()},
      {"two tenors per expiry", calibrated(0.03, {k1Y}, {k2Y, k5Y}), &market_->quotes, kSofr, CvErrorKind::InvalidValue,
       CvError::invalid_value("Calibration instruments Swaption_USD_SOFR_1Y_2Y_ATM_Normal and "
                              "Swaption_USD_SOFR_1Y_5Y_ATM_Normal expire together: a piecewise-constant sigma takes one "
                              "instrument per expiry; select one tenor per expiry")
           .text()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HullWhiteParameters<double> p(c.model);
    expect_cv_error([&] { p.resolve_calibration(data(market_->cubes, c.quotes), c.index); }, c.kind, c.text);
    // A failed resolution must not leave a partial calibration behind.
    EXPECT_FALSE(p.calibration().has_value());
  }
  // This store has a reference date but no quotes added. The expected error is about the date, so
  // the mismatch must be reported ahead of any missing quote.
  QuoteStore later(Date(2025, 1, 16));
  HullWhiteParameters<double> p(calibrated(0.03, {k1Y}, {k5Y}));
  expect_cv_error([&] { p.resolve_calibration(data(market_->cubes, &later), kSofr); }, CvErrorKind::InvalidValue,
                  CvError::invalid_value("Calibrated Hull-White model and quotes must share the curve reference date")
                      .text());
}

// A calibrated model is recalibrated whenever the market moves, so its AD sigmas keep their
// values and a sweep gives the derivative of the recalibrated sigmas: to the curve's quotes
// (also a pillar only the calibration reads) and to the volatility nodes. Each case's
// labels are checked against recalibration on the market rebuilt with the quote moved.
// The ATM caplets are read at the forward on a grid of absolute strikes, and the absolute
// swaptions at their offset from the forward on a grid keyed by it, so their volatilities
// move with the curve along the smile too.
TEST_F(HullWhiteParametersExamples, AdSigmasMoveAsTheRecalibratedSigmasDoWithTheCurveAndTheNodes) {
  const MarketIndex term3m = MarketIndexKind::TermSOFR3m;
  // Builds a caplet calibration on the term-rate surface. Caplets are selected by expiry and
  // strike, so the tenor list is left unset.
  const auto on_surface = [&](std::vector<Period> expiries, Strike strike) {
    return ModelConfiguration(ModelConfiguration::HullWhite{
        0.03, GaussianParameterSource::calibrated({CalibrationSource::surface(term3m), {expiries, std::nullopt, strike}})});
  };
  const std::string caplet_1y4 = "CapletFloorlet_USD_TermSOFR3m_3M_1Y_Absolute_0.04_Straddle_Black";
  // The labels are the quotes checked by recalibration. They must be pillars of the curve, cube or
  // surface and must move the sigmas noticeably, as the assertions at the end of the loop require.
  const struct {
    const char* name;
    ModelConfiguration model;
    std::vector<std::string> labels;
  } cases[] = {
      {"ATM swaptions", calibrated(0.03, {k1Y, k2Y, k5Y}, {k5Y}),
       {"OIS_USD_SOFR_2Y", "OIS_USD_SOFR_5Y", "OIS_USD_SOFR_10Y", "Swaption_USD_SOFR_1Y_5Y_ATM_Normal",
        "Swaption_USD_SOFR_2Y_5Y_ATM_Normal", "Swaption_USD_SOFR_5Y_5Y_ATM_Normal"}},
      {"relative swaptions", calibrated(0.03, {k1Y, k2Y, k5Y}, {k10Y}, Strike::relative(0.003)),
       {"OIS_USD_SOFR_3Y", "OIS_USD_SOFR_15Y", "Swaption_USD_SOFR_2Y_10Y_ATM_Normal",
        "Swaption_USD_SOFR_2Y_10Y_Relative_0.01_Normal"}},
      {"absolute swaptions", calibrated(0.03, {k1Y, k2Y, k5Y}, {k5Y}, Strike::absolute(0.046)),
       {"OIS_USD_SOFR_3Y", "OIS_USD_SOFR_7Y", "Swaption_USD_SOFR_2Y_5Y_ATM_Normal",
        "Swaption_USD_SOFR_2Y_5Y_Relative_0.01_Normal"}},
      {"absolute caplets", on_surface({k1Y, k2Y, k5Y}, Strike::absolute(0.04)),
       {"OIS_USD_SOFR_18M", "OIS_USD_SOFR_5Y", "OIS_USD_SOFR_6Y", caplet_1y4}},
      {"ATM caplets", on_surface({k1Y, k2Y}, Strike::atm()), {"OIS_USD_SOFR_12M", "OIS_USD_SOFR_2Y", caplet_1y4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HullWhiteParameters<double> p(c.model);
    p.resolve_calibration(data(), kSofr);
    // Plain-number result on the unmoved market, kept as the reference for the differentiable
    // sigmas.
    const double solved = weighted_sigmas(p.sigma_schedule());

    // The curve's moves from its quotes are swept with the rest: the mark stays at the start.
    Tape::start_recording();
    // A zero shift serves to get a separate market with the same values. Its pillars can then go
    // on the tape without touching the shared one.
    Market m = moved(c.labels.front(), 0.0);
    // The three sets of pillars must be on the tape before the differentiable parameters are
    // computed. Operations recorded earlier would not link back to them, and their adjoints would
    // miss that dependence.
    m.curves.at(kSofr).curve_mut().put_pillars_on_tape();
    m.cubes.at(kSofr).cube_mut().put_pillars_on_tape();
    m.surfaces.at(term3m).surface_mut().put_pillars_on_tape();
    const HullWhiteParameters<Dual> ad = p.ad_parameters({&m.quotes, m.curves, {m.surfaces, m.cubes}, Level::Mid});
    const Dual weighted = weighted_sigmas(ad.sigma_schedule());
    // Equality is exact because the differentiable sigmas keep the values already solved, with
    // derivatives attached, instead of coming from a second solve.
    EXPECT_EQ(weighted.value(), solved);
    weighted.backward_to_mark();
    // Gathers the adjoints of the curve, cube and surface under their quote labels. They are
    // copied out as plain numbers because the tape is rewound just below.
    std::map<std::string, double> adjoints;
    for (const Pillars* object : std::initializer_list<const Pillars*>{
             &m.curves.at(kSofr).curve(), &m.cubes.at(kSofr).cube(), &m.surfaces.at(term3m).surface()}) {
      const auto pillars = object->pillars();
      for (const auto& [label, pillar] : *pillars) adjoints[label] = v_part(pillar.adjoint());
    }
    // Stops recording before the recalibrations that follow, which are plain-number work, and
    // leaves an empty tape for the next case.
    Tape::stop_recording();
    Tape::rewind_to_init();

    // The largest sensitivity sets the scale for both checks below, since derivatives to rates and
    // to volatilities can differ widely in size.
    double largest = 0.0;
    for (const auto& [label, adjoint] : adjoints) largest = std::max(largest, std::fabs(adjoint));
    for (const std::string& label : c.labels) {
      SCOPED_TRACE(label);
      // Each sigma is solved to 1e-12 in price, some 1e-11 in sigma: over this step a few parts
      // in 10^6 of the largest derivative, where a longer one would show the curvature.
      const double h = 1e-5;
      double sides[2];
      for (int side = 0; side < 2; ++side) {
        const Market bumped = moved(label, side == 0 ? h : -h);
        // Each side solves from a new parameter object on a fully rebuilt market, so the
        // difference includes the curve's own response and any movement along the smile, not just
        // the direct effect of the quote.
        HullWhiteParameters<double> recalibrated(c.model);
        recalibrated.resolve_calibration({&bumped.quotes, bumped.curves, {bumped.surfaces, bumped.cubes}, Level::Mid},
                                         kSofr);
        sides[side] = weighted_sigmas(recalibrated.sigma_schedule());
      }
      const double difference = (sides[0] - sides[1]) / (2.0 * h);
      EXPECT_NEAR(adjoints.at(label), difference, 1e-5 * largest);
      // Guards against a check that passes because both numbers are close to zero. The derivative
      // must exceed ten times the tolerance above, so agreement there means agreement to better
      // than about ten percent even for the weakest label.
      EXPECT_GT(std::fabs(difference), 1e-4 * largest);
    }
  }
}

// The variance of x(t1) given x(t0), integrated in the test segment by segment with Simpson's
// rule: sigma(u)^2 e^(-2a(t1 - u)) over [t0, t1].
double integrated_variance(const HullWhiteSigmaSchedule<double>& schedule, double alpha, double t0, double t1) {
  // Cuts the interval wherever sigma jumps, as Simpson's rule loses its accuracy across a jump.
  // With starts 0.5, 1.2 and 2.0, the step from 0.9 to 1.35 is cut at 1.2 alone.
  std::vector<double> cuts = {t0};
  for (std::size_t k = 1; k < schedule.size(); ++k) {
    // The strict comparisons leave out jumps that fall on an end of the interval, which would add
    // segments of zero length. The first entry is skipped by the loop because its sigma also holds
    // before its start.
    if (schedule[k].first > t0 && schedule[k].first < t1) cuts.push_back(schedule[k].first);
  }
  cuts.push_back(t1);
  // Returns the sigma of the last entry starting at or before u, or the first sigma if u lies
  // earlier than that. The entries must be in ascending time order, since a later match overwrites
  // an earlier one.
  const auto sigma_at = [&](double u) {
    double s = schedule[0].second;
    for (std::size_t k = 1; k < schedule.size(); ++k) {
      if (u >= schedule[k].first) s = schedule[k].second;
    }
    return s;
  };
  double total = 0.0;
  for (std::size_t p = 0; p + 1 < cuts.size(); ++p) {
    // Simpson's rule needs an even number of intervals.
    const int n = 2000;
    const double h = (cuts[p + 1] - cuts[p]) / n;
    // Sigma is read at the midpoint because at a cut the lookup already gives the next segment's
    // value. For the segment from 0.9 to 1.2, reading at 1.2 would give 0.02, while 1.05 gives the
    // correct 0.01.
    const double s = sigma_at(0.5 * (cuts[p] + cuts[p + 1]));
    double sum = 0.0;
    for (int i = 0; i <= n; ++i) {
      const double u = cuts[p] + i * h;
      const double weight = (i == 0 || i == n) ? 1.0 : (i % 2 == 1 ? 4.0 : 2.0);
      sum += weight * s * s * std::exp(-2.0 * alpha * (t1 - u));
    }
    total += sum * h / 3.0;
  }
  return total;
}

TEST(HullWhiteTransitionVariances, MatchTheIntegralOfTheVarianceRateOverEachStep) {
  // The first entry starts after 0 and still covers the steps before it.
  const HullWhiteSigmaSchedule<double> schedule = {{0.5, 0.01}, {1.2, 0.02}, {2.0, 0.015}};
  // The value 1e-13 probes the neighbourhood of zero. There 1 - exp(-2 alpha dt) is about 9e-14,
  // and computing it by plain subtraction would leave some three correct digits, far too few for
  // the tolerance below. Zero itself needs the limit sigma^2 dt.
  for (const double alpha : {0.05, -0.03, 1e-13, 0.0}) {
    SCOPED_TRACE(alpha);
    const auto variances = transition_variances<double>(schedule, 7, alpha, 0.45);
    ASSERT_EQ(variances.size(), 7u);
    for (std::size_t i = 0; i < variances.size(); ++i) {
      SCOPED_TRACE(i);
      const double t0 = static_cast<double>(i) * 0.45;
      // The variances are of order 0.01^2 * 0.45 = 4.5e-5, so this absolute tolerance asks for
      // roughly eleven digits. The seven steps reach 3.15, covering steps before the first start,
      // across jumps and beyond the last one.
      EXPECT_NEAR(variances[i], integrated_variance(schedule, alpha, t0, 0.45 + t0), 1e-16);
    }
    const HullWhiteSigmaSchedule<Dual> ad = {{0.5, Dual(0.01)}, {1.2, Dual(0.02)}, {2.0, Dual(0.015)}};
    const auto ad_variances = transition_variances<Dual>(ad, 7, alpha, 0.45);
    // The differentiable version must follow the same arithmetic, so its values are compared
    // exactly.
    for (std::size_t i = 0; i < variances.size(); ++i) EXPECT_EQ(ad_variances[i].value(), variances[i]);
  }
}

// Each step's variance is recorded over the sigmas as tape leaves: its adjoints are the
// slopes of the plain-number variance in each sigma, central differences being exact for a
// quadratic up to rounding.
TEST(HullWhiteTransitionVariances, TapeDerivativesInEachSigmaMatchCentralDifferences) {
  const HullWhiteSigmaSchedule<double> schedule = {{0.5, 0.01}, {1.2, 0.02}, {2.0, 0.015}};
  for (const double alpha : {0.05, 0.0}) {
    SCOPED_TRACE(alpha);
    // Each step gets its own recording, which keeps adjoints from one step's sweep from adding to
    // those of the next.
    for (std::size_t i = 0; i < 7; ++i) {
      SCOPED_TRACE(i);
      Tape::start_recording();
      HullWhiteSigmaSchedule<Dual> ad;
      for (const auto& [time, sigma] : schedule) ad.emplace_back(time, Dual(sigma));
      // The mark goes after the sigma leaves and before the variances. The backward sweep then
      // covers the variance calculation and stops with the adjoints resting on the leaves.
      Tape::set_mark();
      transition_variances<Dual>(ad, 7, alpha, 0.45)[i].backward_to_mark();
      for (std::size_t k = 0; k < schedule.size(); ++k) {
        SCOPED_TRACE(k);
        // The wide bump costs no accuracy on a quadratic. For sigma^2 at 0.01 with step 0.001,
        // (0.000121 - 0.000081) / 0.002 = 0.02, which is exactly 2 sigma.
        const double expected = central_difference(
            [&](double sigma) {
              HullWhiteSigmaSchedule<double> moved = schedule;
              moved[k].second = sigma;
              return transition_variances<double>(moved, 7, alpha, 0.45)[i];
            },
            schedule[k].second, 1e-3);
        // Includes sigmas that play no part in the step, where both sides must be zero. Step 0
        // ends at 0.45, so it depends on the first sigma alone.
        EXPECT_NEAR(v_part(ad[k].second.adjoint()), expected, 1e-12);
      }
      Tape::stop_recording();
      Tape::rewind_to_init();
    }
  }
}

TEST(HullWhiteTransitionVariances, FollowTheScheduleConventionAtItsEdges) {
  // With alpha zero and one sigma, each step is sigma^2 dt = 0.00005.
  EXPECT_EQ(transition_variances<double>(HullWhiteSigmaSchedule<double>{{0.0, 0.01}}, 3, 0.0, 0.5),
            (std::vector<double>(3, 0.01 * 0.01 * 0.5)));
  // The second sigma starts exactly on a grid point. The step ending at 1.0 must keep the old
  // sigma throughout and the step beginning there must use the new one throughout.
  const auto steps = transition_variances<double>(HullWhiteSigmaSchedule<double>{{0.0, 0.01}, {1.0, 0.02}}, 3, 0.0, 0.5);
  EXPECT_DOUBLE_EQ(steps[0], 0.0001 * 0.5);
  EXPECT_DOUBLE_EQ(steps[1], 0.0001 * 0.5);
  EXPECT_DOUBLE_EQ(steps[2], 0.0004 * 0.5);
  const auto mean_reverting = transition_variances<double>(HullWhiteSigmaSchedule<double>{{0.0, 0.01}}, 2, 0.05, 0.5);
  // The divisor 0.1 is 2 alpha. Mean reversion lowers the variance from 0.00005 to about
  // 0.0000488, and with a constant sigma the second step equals the first because only the step
  // length matters.
  EXPECT_DOUBLE_EQ(mean_reverting[1], 0.0001 * (1.0 - std::exp(-0.1 * 0.5)) / 0.1);
}

TEST(HullWhiteTransitionVariances, RefuseAnEmptyScheduleAndAGridBeyondThirtyTwoBits) {
  // Zero steps are requested, so there would be nothing to compute, yet the empty schedule is
  // still an error.
  expect_cv_error([] { (void)transition_variances<double>(HullWhiteSigmaSchedule<double>{}, 0, 0.03, 0.1); },
                  CvErrorKind::ValueNotSet, CvError::value_not_set("Resolved Hull-White sigma schedule").text());
  // Refused at once: a grid this long is never allocated.
  const std::uint64_t too_many = (std::uint64_t{1} << 32) + 1;
  // This count makes the last step index 4294967296, one more than 32 bits can hold. The schedule
  // is valid, so the size of the grid is what gets refused.
  expect_cv_error([&] { (void)transition_variances<double>(HullWhiteSigmaSchedule<double>{{0.0, 0.01}}, too_many, 0.03, 1e-9); },
                  CvErrorKind::InvalidValue, CvError::invalid_value("Hull-White time index exceeds u32").text());
}

}  // namespace hull_white_parameters_test
}  // namespace
}  // namespace corvane
