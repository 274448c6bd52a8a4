#include "rates/bootstrapping/multi_curve_bootstrapper.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "quotes/quote_store.hpp"
#include "quotes/quote_store_records.hpp"
#include "math/solvers/vector_newton.hpp"
#include "rates/bootstrapping/bootstrap_objective.hpp"
#include "rates/bootstrapping/bootstrap_residuals.hpp"
#include "rates/bootstrapping/bootstrap_sensitivities.hpp"
#include "rates/bootstrapping/bootstrap_step.hpp"
#include "rates/ad_curve_element.hpp"
#include "rates/discount_term_structure.hpp"
#include "ad/tape.hpp"
#include "support/example_files.hpp"
#include "support/full_central_differences.hpp"
#include "support/expect_cv_error.hpp"
#include "support/finite_difference.hpp"
#include "support/sofr_indices.hpp"
#include "utils/record_reader.hpp"

namespace corvane {
namespace {

using testing::example_file;

const MarketIndex kTerm3m = MarketIndexKind::TermSOFR3m;
const MarketIndex kTerm6m = MarketIndexKind::TermSOFR6m;
const MarketIndex kCollEur = MarketIndex::collateral(Currency::EUR, Currency::USD);

// The example market and curve set, read once for the suite.
class MultiCurveBootstrap : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    market_ = new Market{
        QuoteStore::from_records(read_json_text<QuoteStoreRecords>(example_file("market/quotes_usd.json"))),
        FxStore::from_records(read_json_text<std::vector<FxRateRecord>>(example_file("market/fx_rates.json"))),
        read_json_text<FixingStore>(example_file("market/fixings.json")),
        read_json_text<std::vector<CurveConfiguration>>(example_file("config/curves.json"))};
  }
  static void TearDownTestSuite() {
    delete market_;
    market_ = nullptr;
  }

  static MultiCurveBootstrapper bootstrapper(std::vector<CurveConfiguration> configurations) {
    return bootstrapper(std::move(configurations), market_->fx);
  }
  static MultiCurveBootstrapper bootstrapper(std::vector<CurveConfiguration> configurations, FxStore fx) {
    return MultiCurveBootstrapper(std::move(configurations), BootstrapDiscountPolicy(kSofr, Currency::USD),
                                  std::move(fx), market_->fixings);
  }
  static std::vector<CurveConfiguration> configurations(const std::vector<MarketIndex>& indices) {
    std::vector<CurveConfiguration> chosen;
    for (const MarketIndex& index : indices) {
      for (const CurveConfiguration& configuration : market_->curves) {
        if (configuration.market_index == index) chosen.push_back(configuration);
      }
    }
    return chosen;
  }

  struct Market {
    QuoteStore quotes;
    FxStore fx;
    FixingStore fixings;
    std::vector<CurveConfiguration> curves;
  };
  static Market* market_;
};

MultiCurveBootstrap::Market* MultiCurveBootstrap::market_ = nullptr;

TEST_F(MultiCurveBootstrap, ExampleCurvesSolveAfterTheCurvesTheyNeedAndRepriceEveryQuote) {
  const SolvedCurveSet solved = bootstrapper(market_->curves).solve(market_->quotes, Level::Mid);
  EXPECT_EQ(solved.order, (std::vector<MarketIndex>{kSofr, kCollEur, kTerm3m, kTerm6m}));

  for (const MarketIndex& index : solved.order) {
    SCOPED_TRACE(index.to_string());
    const BootstrappedCurve& curve = solved.curves.at(index);
    const BootstrapDiscountPolicy policy(kSofr, Currency::USD);
    const BootstrapStep step(curve_refs(solved.curves, curve), policy, market_->fx, &market_->fixings,
                             curve.reference_date);
    for (const CalibrationInstrument& instrument : *solved.configurations.at(index).instruments()) {
      SCOPED_TRACE(instrument.pillar_label());
      // The residual over its slope in the quote is the repricing error in the quote's units.
      const double error = calibration_residual(step, instrument) / quote_sensitivity(step, instrument);
      EXPECT_LT(std::fabs(error), 1e-10);
    }
  }
}

// d(factor)/d(quote) summed over every column labelled with the quote: a quote reached
// through two curves is listed twice.
double total_sensitivity(const BootstrappedCurve& curve, std::size_t factor, const std::string& quote) {
  double total = 0.0;
  for (std::size_t c = 0; c < curve.pillar_labels->size(); ++c) {
    if ((*curve.pillar_labels)[c] == quote) total += (*curve.ift_sensitivities)[factor][c];
  }
  return total;
}

QuoteStore with_mid(const QuoteStore& store, const std::string& identifier, double mid) {
  QuoteStore bumped = store;
  Quote quote = *store.quote(identifier);
  quote.levels.mid = mid;
  bumped.add_quote(std::move(quote));
  return bumped;
}

// Every factor after the first of every curve in `order`, as one vector.
std::vector<double> stacked_factors(const SolvedCurveSet& solved, const std::vector<MarketIndex>& order) {
  std::vector<double> factors;
  for (const MarketIndex& index : order) {
    const auto& dfs = solved.curves.at(index).discount_factors;
    factors.insert(factors.end(), dfs.begin() + 1, dfs.end());
  }
  return factors;
}

// Each factor's total sensitivity to the input labelled `label` against `expected`, laid
// out as stacked_factors lays out the factors.
void expect_sensitivities(const SolvedCurveSet& base, const std::string& label, const std::vector<double>& expected) {
  std::size_t position = 0;
  for (const MarketIndex& index : base.order) {
    SCOPED_TRACE(index.to_string());
    const BootstrappedCurve& curve = base.curves.at(index);
    for (std::size_t factor = 0; factor + 1 < curve.discount_factors.size(); ++factor, ++position) {
      SCOPED_TRACE(factor);
      EXPECT_NEAR(total_sensitivity(curve, factor, label), expected[position],
                  1e-6 * std::fabs(expected[position]) + 1e-10);
    }
  }
}

TEST_F(MultiCurveBootstrap, FactorSensitivitiesMatchAFullRebootstrapThroughEveryCurve) {
  const auto curves = configurations({kSofr, kCollEur, kTerm3m, kTerm6m});
  const SolvedCurveSet base = bootstrapper(curves).solve(market_->quotes, Level::Mid);
  const BootstrappedCurve& term6m = base.curves.at(kTerm6m);
  // TermSOFR6m discounts on SOFR and forwards on TermSOFR3m, which itself depends on SOFR.
  EXPECT_EQ(std::count(term6m.pillar_labels->begin(), term6m.pillar_labels->end(), "OIS_USD_SOFR_5Y"), 2);

  for (const std::string quote : {"OIS_USD_SOFR_5Y", "OIS_USD_SOFR_2W", "Swap_USD_TermSOFR3m_3Y",
                                  "BasisSwap_USD_TermSOFR3m_TermSOFR6m_7Y", "FxForward_EURUSD_6M_AnchorForwardPoints"}) {
    SCOPED_TRACE(quote);
    // Every factor of every curve after a full re-bootstrap at the moved quote.
    const auto all_factors = [&](double q) {
      return stacked_factors(bootstrapper(curves).solve(with_mid(market_->quotes, quote, q), Level::Mid), base.order);
    };
    expect_sensitivities(base, quote,
                         central_difference_of_vector(all_factors, *market_->quotes.quote(quote)->levels.mid, 1e-3));
  }
}

TEST_F(MultiCurveBootstrap, FactorSensitivitiesToTheSpotMatchAFullRebootstrapWithTheSpotMoved) {
  // A collateral curve stripped from forward points over the spot moves with the spot, and
  // an ESTR curve discounted on it moves through it. One stripped from cross-currency swaps
  // converted at the spot moves as a fresh bootstrap says only if the swaps' EUR notional,
  // which is built from the spot, is built again from the moved one.
  QuoteStore quotes = market_->quotes;
  quotes.add_quote(Quote{QuoteDetails::parse("FixFloatCrossCurrencySwap_EUR_TermSOFR3m_USD_2Y"),
                         QuoteLevels{0.021, std::nullopt, std::nullopt}});
  const CurveConfiguration estr{MarketIndexKind::ESTR, DayCounter::Actual360, Interpolator::LogLinear, true,
                                {"OIS_EUR_ESTR_1M", "OIS_EUR_ESTR_6M", "OIS_EUR_ESTR_1Y", "OIS_EUR_ESTR_2Y"}};
  const CurveConfiguration swaps{kCollEur, DayCounter::Actual360, Interpolator::LogLinear, true,
                                 {"FixFloatCrossCurrencySwap_EUR_TermSOFR3m_USD_2Y"}};
  const struct {
    std::string_view name;
    CurveConfiguration collateral;
  } cases[] = {{"forward points", configurations({kCollEur}).front()}, {"cross-currency swap", swaps}};
  const double spot = 1.0305;

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<CurveConfiguration> curves = configurations({kSofr, kTerm3m});
    curves.push_back(c.collateral);
    curves.push_back(estr);
    const SolvedCurveSet base = bootstrapper(curves).solve(quotes, Level::Mid);
    // SOFR and TermSOFR3m read no FX rate; no curve reads GBP/USD or USD/JPY.
    for (const MarketIndex& index : base.order) {
      SCOPED_TRACE(index.to_string());
      const auto& labels = *base.curves.at(index).pillar_labels;
      EXPECT_EQ(std::count(labels.begin(), labels.end(), "EUR/USD"), index == kSofr || index == kTerm3m ? 0 : 1);
      EXPECT_EQ(std::count(labels.begin(), labels.end(), "GBP/USD"), 0);
      EXPECT_EQ(std::count(labels.begin(), labels.end(), "USD/JPY"), 0);
    }
    const auto all_factors = [&](double rate) {
      FxStore fx = market_->fx;
      fx.add_fx_rate(Currency::EUR, Currency::USD, rate);
      return stacked_factors(bootstrapper(curves, fx).solve(quotes, Level::Mid), base.order);
    };
    expect_sensitivities(base, "EUR/USD", central_difference_of_vector(all_factors, spot, 1e-3));
  }
}

// The objective whose every Jacobian column prices the whole residual vector up and down:
// how the bootstrap differenced before each column priced only the parts that read its node.
class FullDifferenceObjective final : public JacobianFunc {
 public:
  explicit FullDifferenceObjective(const BootstrapObjective& objective) : objective_(objective) {}
  std::vector<double> call(std::span<const double> x) const override { return objective_.call(x); }
  Matrix jacobian(std::span<const double> x) const override { return full_central_differences(objective_, x); }

 private:
  const BootstrapObjective& objective_;
};

// Every example curve, under each interpolator, against Newton from 0.99 on full
// differences with the same sensitivities built from its Jacobian: the factors agree to
// 1e-12 relative, the sensitivities to its own quotes and through earlier curves to 1e-9
// of the largest in their row.
TEST_F(MultiCurveBootstrap, CurvesAndSensitivitiesAgreeWithNewtonOnFullDifferences) {
  const BootstrapDiscountPolicy policy(kSofr, Currency::USD);
  for (const Interpolator interpolator : {Interpolator::Linear, Interpolator::LogLinear, Interpolator::CubicSpline}) {
    SCOPED_TRACE(to_text(interpolator));
    std::vector<CurveConfiguration> curves = market_->curves;
    for (CurveConfiguration& configuration : curves) configuration.interpolator = interpolator;
    const SolvedCurveSet set = bootstrapper(curves).solve(market_->quotes, Level::Mid);
    for (std::size_t position = 0; position < set.order.size(); ++position) {
      const MarketIndex& index = set.order[position];
      SCOPED_TRACE(index.to_string());
      const ResolvedCurveConfiguration& configuration = set.configurations.at(index);
      SolvedCurves others = set.curves;
      others.erase(index);
      const std::vector<MarketIndex> needed = configuration.dependencies(policy);
      std::vector<MarketIndex> earlier;
      for (std::size_t before = 0; before < position; ++before) {
        if (std::find(needed.begin(), needed.end(), set.order[before]) != needed.end()) {
          earlier.push_back(set.order[before]);
        }
      }
      const BootstrapObjective objective(configuration, others, policy, market_->fx, &market_->fixings);
      const FullDifferenceObjective full(objective);
      const auto reference = VectorNewton(full).solve(std::vector<double>(objective.size(), 0.99));
      // FX columns are left out: a collateral curve's would need its instruments rebuilt.
      const FxDependence unmoved{market_->fx, [&](const FxStore&) { return objective.call(reference.solution); }, {}};
      const BootstrappedCurve expected = solved_curve_with_sensitivities(
          objective, reference.solution, *reference.jacobian, configuration.pillar_labels(), earlier, unmoved);
      const BootstrappedCurve& actual = set.curves.at(index);

      ASSERT_EQ(actual.discount_factors.size(), expected.discount_factors.size());
      for (std::size_t k = 0; k < expected.discount_factors.size(); ++k) {
        EXPECT_NEAR(actual.discount_factors[k], expected.discount_factors[k], 1e-12 * expected.discount_factors[k])
            << "factor " << k;
      }
      const auto& expected_labels = *expected.pillar_labels;
      ASSERT_LE(expected_labels.size(), actual.pillar_labels->size());
      ASSERT_TRUE(std::equal(expected_labels.begin(), expected_labels.end(), actual.pillar_labels->begin()));
      for (std::size_t i = 0; i < expected.ift_sensitivities->size(); ++i) {
        const std::vector<double>& row = (*expected.ift_sensitivities)[i];
        double largest = 0.0;
        for (const double s : row) largest = std::max(largest, std::fabs(s));
        for (std::size_t c = 0; c < row.size(); ++c) {
          EXPECT_NEAR((*actual.ift_sensitivities)[i][c], row[c], 1e-9 * largest)
              << "factor " << i + 1 << ", input " << expected_labels[c];
        }
      }
    }
  }
}

TEST_F(MultiCurveBootstrap, TheBuiltCurveAnswersByDateAndByTime) {
  const auto elements = bootstrapper(configurations({kSofr, kTerm3m})).bootstrap(market_->quotes, Level::Mid);
  ASSERT_EQ(elements.size(), 2u);
  const auto& curve = dynamic_cast<const DiscountTermStructure<Dual>&>(elements.at(kTerm3m).curve());
  EXPECT_EQ(curve.reference_date(), Date(2025, 1, 15));
  const DayCounter day_counter = curve.day_counter();
  const Date start(2026, 3, 10);
  const Date end(2027, 9, 14);
  const double t1 = day_counter.year_fraction(curve.reference_date(), start);
  const double t2 = day_counter.year_fraction(curve.reference_date(), end);

  const double p1 = curve.discount_factor(start).value();
  const double p2 = curve.discount_factor(end).value();
  EXPECT_DOUBLE_EQ(curve.discount_factor_from_time(t1).value(), p1);
  EXPECT_DOUBLE_EQ(curve.discount_factor_from_time(t2).value(), p2);
  // The zero rate of a factor, continuously compounded, sits near the quotes.
  EXPECT_NEAR(-std::log(p2) / t2, 0.0405, 2e-3);
  const double simple = (p1 / p2 - 1.0) / (t2 - t1);
  EXPECT_NEAR(curve.forward_rate(start, end, Compounding::Simple, Frequency::Annual).value(), simple, 1e-14);
  EXPECT_NEAR(curve.forward_rate_from_time(t1, t2).value(), simple, 1e-14);
  EXPECT_NEAR(curve.forward_rate(start, end, Compounding::Continuous, Frequency::Annual).value(),
              std::log(p1 / p2) / (t2 - t1), 1e-14);
}

TEST_F(MultiCurveBootstrap, TapeSensitivitiesOfAFactorSumOverEveryOccurrenceOfAQuote) {
  const auto curves = configurations({kSofr, kTerm3m, kTerm6m});
  auto elements = bootstrapper(curves).bootstrap(market_->quotes, Level::Mid);
  const Date date(2029, 5, 2);  // between pillars
  const std::string quote = "OIS_USD_SOFR_3Y";

  Tape::start_recording();
  ADCurveElement& curve = elements.at(kTerm6m).curve_mut();
  curve.put_pillars_on_tape();
  const Dual factor = curve.discount_factor(date);
  factor.backward_to_mark();
  double from_tape = 0.0;
  const auto pillars = curve.pillars();
  for (const auto& [label, value] : *pillars) {
    if (label == quote) from_tape += v_part(value.adjoint());
  }
  Tape::stop_recording();

  const double mid = *market_->quotes.quote(quote)->levels.mid;
  const std::vector<double> expected = central_difference_of_vector(
      [&](double q) {
        const auto moved = bootstrapper(curves).bootstrap(with_mid(market_->quotes, quote, q), Level::Mid);
        return std::vector<double>{moved.at(kTerm6m).curve().discount_factor(date).value()};
      },
      mid, 1e-3);
  EXPECT_NEAR(from_tape, expected[0], 1e-6 * std::fabs(expected[0]));
}

// The same curves to the last bit: nodes, pillar values and labels, every sensitivity.
void expect_same_curves(const std::unordered_map<MarketIndex, DiscountCurveElement>& actual,
                        const std::unordered_map<MarketIndex, DiscountCurveElement>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (const auto& [index, element] : expected) {
    SCOPED_TRACE(index.to_string());
    ASSERT_TRUE(actual.contains(index));
    const ADCurveElement& ours = actual.at(index).curve();
    const ADCurveElement& theirs = element.curve();
    const auto nodes = ours.nodes();
    const auto expected_nodes = theirs.nodes();
    ASSERT_TRUE(nodes && expected_nodes);
    ASSERT_EQ(nodes->size(), expected_nodes->size());
    for (std::size_t i = 0; i < nodes->size(); ++i) {
      EXPECT_EQ((*nodes)[i].first, (*expected_nodes)[i].first) << "node " << i;
      EXPECT_EQ((*nodes)[i].second.value(), (*expected_nodes)[i].second.value()) << "node " << i;
    }
    const auto pillars = ours.pillars();
    const auto expected_pillars = theirs.pillars();
    ASSERT_TRUE(pillars && expected_pillars);
    ASSERT_EQ(pillars->size(), expected_pillars->size());
    for (std::size_t i = 0; i < pillars->size(); ++i) {
      EXPECT_EQ((*pillars)[i].first, (*expected_pillars)[i].first);
      EXPECT_EQ((*pillars)[i].second.value(), (*expected_pillars)[i].second.value()) << (*pillars)[i].first;
    }
    ASSERT_NE(ours.ift_sensitivities(), nullptr);
    ASSERT_NE(theirs.ift_sensitivities(), nullptr);
    EXPECT_EQ(*ours.ift_sensitivities(), *theirs.ift_sensitivities());
  }
}

TEST_F(MultiCurveBootstrap, AKeptResolutionBootstrapsTheSameCurvesEveryTime) {
  const MultiCurveBootstrapper every_curve = bootstrapper(market_->curves);
  const auto expected = every_curve.bootstrap(market_->quotes, Level::Mid);
  const CurveResolution kept = every_curve.resolve(market_->quotes, Level::Mid);
  // Solving leaves its last trial rates in the instruments it solved over; each bootstrap
  // from the kept resolution starts from the instruments as they were resolved.
  expect_same_curves(every_curve.bootstrap(kept, market_->quotes), expected);
  expect_same_curves(every_curve.bootstrap(kept, market_->quotes), expected);
}

TEST_F(MultiCurveBootstrap, NoConfigurationsBuildNoCurves) {
  EXPECT_TRUE(bootstrapper({}).bootstrap(market_->quotes, Level::Mid).empty());
}

// One curve is built per index: a second, different configuration of it would leave the
// curve to the order of the list, so it is refused, naming the curve and what differs.
TEST_F(MultiCurveBootstrap, TwoDifferentConfigurationsOfOneCurveAreRefusedNamingWhatDiffers) {
  const CurveConfiguration shipped = configurations({kSofr}).front();
  CurveConfiguration linear = shipped;
  linear.interpolator = Interpolator::Linear;
  std::erase(linear.quotes, "OIS_USD_SOFR_5Y");
  std::erase(linear.quotes, "OIS_USD_SOFR_7Y");
  CurveConfiguration actual365 = shipped;
  actual365.day_counter = DayCounter::Actual365;
  CurveConfiguration clamped = linear;
  clamped.day_counter = DayCounter::Actual365;
  clamped.enable_extrapolation = false;
  const struct {
    const char* name;
    std::vector<CurveConfiguration> curves;
    std::string differing;
  } cases[] = {
      {"shipped, then on Linear without two quotes", {shipped, linear}, "`interpolator` and `quotes`"},
      {"on Linear without two quotes, then shipped", {linear, shipped}, "`interpolator` and `quotes`"},
      {"another day counter, after another curve", {shipped, configurations({kTerm3m}).front(), actual365},
       "`day_counter`"},
      {"four fields", {shipped, clamped}, "`day_counter`, `interpolator`, `enable_extrapolation` and `quotes`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expect_cv_error([&] { (void)bootstrapper(c.curves); }, CvErrorKind::InvalidValue,
                    "Invalid value error: duplicate CurveConfiguration for 'SOFR', differing in " + c.differing +
                        "; give each curve one configuration");
  }
  // The remedy, each one alone, builds: the two curves it would have chosen between.
  const auto shipped_curve = bootstrapper({shipped}).solve(market_->quotes, Level::Mid);
  const auto linear_curve = bootstrapper({linear}).solve(market_->quotes, Level::Mid);
  EXPECT_EQ(shipped_curve.curves.at(kSofr).discount_factors.size(), shipped.quotes.size() + 1);
  EXPECT_EQ(linear_curve.curves.at(kSofr).discount_factors.size(), shipped.quotes.size() - 1);
}

// A configuration listed again unchanged asks for the same curve: it is built once, and the
// curves are those of the list naming it once.
TEST_F(MultiCurveBootstrap, AnExactRepeatOfAConfigurationIsTakenOnce) {
  const auto once = configurations({kSofr, kTerm3m});
  std::vector<CurveConfiguration> repeated = once;
  repeated.push_back(once.front());
  repeated.insert(repeated.begin(), once.back());
  const MultiCurveBootstrapper every_repeat = bootstrapper(repeated);
  EXPECT_EQ(every_repeat.resolve(market_->quotes, Level::Mid).curves.size(), 2u);
  expect_same_curves(every_repeat.bootstrap(market_->quotes, Level::Mid),
                     bootstrapper(once).bootstrap(market_->quotes, Level::Mid));
}

TEST_F(MultiCurveBootstrap, ACollateralCurveIsBuiltWithTheSpotOfItsCurrencies) {
  // The cross-currency swap's domestic notional is the spot: EUR per USD, the inverse of EURUSD 1.0305.
  QuoteStore quotes = market_->quotes;
  quotes.add_quote(Quote{QuoteDetails::parse("FixFloatCrossCurrencySwap_EUR_SOFR_USD_2Y"),
                         QuoteLevels{0.021, std::nullopt, std::nullopt}});
  CurveConfiguration collateral{kCollEur, DayCounter::Actual360, Interpolator::LogLinear, true,
                                {"FixFloatCrossCurrencySwap_EUR_SOFR_USD_2Y"}};
  const SolvedCurveSet solved =
      bootstrapper({configurations({kSofr}).front(), collateral}).solve(quotes, Level::Mid);
  const auto& swap = std::get<FixFloatCrossCurrencySwap<double>>(
      solved.configurations.at(kCollEur).instruments()->front().instrument.variant());
  double domestic_notional = 0.0;
  for (const auto& cashflow : swap.legs().at(0).cashflows()) {
    if (const auto* coupon = cashflow.get_if<FixedRateCoupon<double>>()) domestic_notional = coupon->notional();
  }
  EXPECT_DOUBLE_EQ(domestic_notional, 1.0 / 1.0305);
  EXPECT_EQ(solved.order, (std::vector<MarketIndex>{kSofr, kCollEur}));
}

TEST_F(MultiCurveBootstrap, ACurveItsInstrumentsDoNotMoveHasASingularJacobian) {
  // A SOFR deposit cannot fix the TermSOFR3m curve: its residual reads SOFR only. Whether
  // Newton meets the singular system or the quote already fits and the sensitivities do,
  // the answer is an error, never a curve with zero sensitivities.
  auto curves = configurations({kSofr});
  for (const double mid : {0.04305, 0.03}) {
    SCOPED_TRACE(mid);
    QuoteStore quotes = with_mid(market_->quotes, "FixedRateDeposit_USD_SOFR_3M", mid);
    std::vector<CurveConfiguration> set = curves;
    set.front().quotes = {"FixedRateDeposit_USD_SOFR_3M", "OIS_USD_SOFR_12M"};
    set.push_back(CurveConfiguration{kTerm3m, DayCounter::Actual360, Interpolator::LogLinear, true,
                                     {"FixedRateDeposit_USD_SOFR_3M"}});
    expect_cv_error([&] { (void)bootstrapper(set).solve(quotes, Level::Mid); }, CvErrorKind::Context,
                    "solving curve TermSOFR3m: Solver error: Singular Jacobian");
  }
}

// A curve no discount factors reprice names the quotes that stand out: a rate written as a
// percent, and the quote furthest from repricing where the solve stopped, in its own units. The
// same rate written as a decimal solves.
TEST_F(MultiCurveBootstrap, ACurveThatCannotBeSolvedNamesTheQuotesThatStandOut) {
  const struct {
    double mid;
    const char* text;
  } cases[] = {
      {4.1,
       "solving curve SOFR: Solver error: Vector Newton step failed to improve residual; OIS_USD_SOFR_15Y is quoted "
       "at 4.1, beyond any plausible rate: rates are decimals, so 4.1 % is 0.041; where the solve stopped, the curve "
       "reached prices OIS_USD_SOFR_15Y at 0.08514, the furthest of any quote from repricing"},
      {0.41,
       "solving curve SOFR: Solver error: Vector Newton step failed to improve residual; where the solve stopped, the "
       "quote furthest from repricing was OIS_USD_SOFR_15Y at 0.41, which the curve reached prices at 0.08894 (rates "
       "are decimals: 1 % is 0.01)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mid);
    const QuoteStore quotes = with_mid(market_->quotes, "OIS_USD_SOFR_15Y", c.mid);
    expect_cv_error([&] { (void)bootstrapper(configurations({kSofr})).solve(quotes, Level::Mid); },
                    CvErrorKind::Context, c.text);
  }
  const QuoteStore decimal = with_mid(market_->quotes, "OIS_USD_SOFR_15Y", 0.041);
  const SolvedCurveSet solved = bootstrapper(configurations({kSofr})).solve(decimal, Level::Mid);
  EXPECT_EQ(solved.order, std::vector<MarketIndex>{kSofr});

  // A curve quoted in percent throughout: the first five are named, the count of the rest.
  const std::vector<CurveConfiguration> sofr = configurations({kSofr});
  QuoteStore percent = market_->quotes;
  for (const std::string& identifier : sofr.front().quotes) {
    percent = with_mid(percent, identifier, *market_->quotes.quote(identifier)->levels.mid * 100.0);
  }
  expect_cv_error([&] { (void)bootstrapper(sofr).solve(percent, Level::Mid); }, CvErrorKind::Context,
                  "solving curve SOFR: Solver error: Vector Newton step failed to improve residual; quotes "
                  "OIS_USD_SOFR_1W at 4.312, OIS_USD_SOFR_2W at 4.31, OIS_USD_SOFR_3W at 4.306, OIS_USD_SOFR_1M at "
                  "4.301, OIS_USD_SOFR_2M at 4.29 and 27 more are beyond any plausible rate: rates are decimals, so "
                  "4.312 % is 0.04312; where the solve stopped, the curve reached prices OIS_USD_SOFR_50Y at 3.092, the "
                  "furthest of any quote from repricing");
}

TEST_F(MultiCurveBootstrap, ADepositCurveSolvesInClosedForm) {
  // One 3M deposit from the reference date: DF = 1 / (1 + q tau), and dDF/dq = -DF^2 tau.
  const CurveConfiguration deposit{kSofr, DayCounter::Actual360, Interpolator::LogLinear, true,
                                   {"FixedRateDeposit_USD_SOFR_3M"}};
  const SolvedCurveSet solved = bootstrapper({deposit}).solve(market_->quotes, Level::Mid);
  const BootstrappedCurve& curve = solved.curves.at(kSofr);
  const double tau = 90.0 / 360.0;  // 2025-01-15 to 2025-04-15
  const double q = 0.04305;
  const double df = 1.0 / (1.0 + q * tau);
  ASSERT_EQ(curve.discount_factors.size(), 2u);
  // Newton stops once the rate misses by less than 1e-12, so the factor agrees to about that.
  EXPECT_NEAR(curve.discount_factors[1], df, 1e-12);
  EXPECT_EQ(*curve.pillar_labels, std::vector<std::string>{"FixedRateDeposit_USD_SOFR_3M"});
  EXPECT_EQ(curve.get_pillar_values()[0].value(), q);
  EXPECT_NEAR((*curve.ift_sensitivities)[0][0], -df * df * tau, 1e-9);
  EXPECT_EQ(curve.get_output_discount_factors()[1].value(), curve.discount_factors[1]);
}

TEST_F(MultiCurveBootstrap, ACurveListsTheInputsOfTheCurvesItReadsOnlyOnceEach) {
  const SolvedCurveSet solved = bootstrapper(market_->curves).solve(market_->quotes, Level::Mid);
  const std::vector<std::string> sofr = *solved.curves.at(kSofr).pillar_labels;
  EXPECT_EQ(sofr, solved.configurations.at(kSofr).pillar_labels());
  // The collateral curve's FX forwards read SOFR and the spot; the term curves read neither.
  std::vector<std::string> collateral = solved.configurations.at(kCollEur).pillar_labels();
  collateral.insert(collateral.end(), sofr.begin(), sofr.end());
  collateral.push_back("EUR/USD");
  EXPECT_EQ(*solved.curves.at(kCollEur).pillar_labels, collateral);
  std::vector<std::string> term3m = solved.configurations.at(kTerm3m).pillar_labels();
  term3m.insert(term3m.end(), sofr.begin(), sofr.end());
  EXPECT_EQ(*solved.curves.at(kTerm3m).pillar_labels, term3m);
  for (const MarketIndex& index : solved.order) {
    SCOPED_TRACE(index.to_string());
    const BootstrappedCurve& curve = solved.curves.at(index);
    const std::size_t inputs = curve.get_pillar_values().size();
    EXPECT_EQ(curve.pillar_labels->size(), inputs);
    ASSERT_EQ(curve.ift_sensitivities->size(), curve.discount_factors.size() - 1);
    for (const auto& row : *curve.ift_sensitivities) EXPECT_EQ(row.size(), inputs);
  }
}

TEST_F(MultiCurveBootstrap, ABumpBelowTheFloorIsCutAndReportsTheMoveMade) {
  const SolvedCurveSet solved = bootstrapper(configurations({kSofr, kTerm3m})).solve(market_->quotes, Level::Mid);
  SolvedCurves before_term;
  before_term.emplace(kSofr, solved.curves.at(kSofr));
  const BootstrapDiscountPolicy policy(kSofr, Currency::USD);
  const BootstrapObjective objective(solved.configurations.at(kTerm3m), before_term, policy, market_->fx,
                                     &market_->fixings);
  const auto& x = solved.curves.at(kTerm3m).discount_factors;
  const std::vector<double> solution(x.begin() + 1, x.end());
  const double sofr_factor = solved.curves.at(kSofr).discount_factors[3];

  const BumpedResiduals cut = bumped_residual(objective, solved.curves.at(kSofr), 3, solution, -2.0);
  EXPECT_DOUBLE_EQ(cut.applied_bump, 1e-10 - sofr_factor);
  const BumpedResiduals small = bumped_residual(objective, solved.curves.at(kSofr), 3, solution, 1e-6);
  EXPECT_NEAR(small.applied_bump, 1e-6, 1e-16);
  // The solved point stays a root on the unmoved curve; a moved SOFR factor moves the residuals.
  for (const double r : objective.call(solution)) EXPECT_LT(std::fabs(r), 1e-12);
  EXPECT_GT(std::fabs(small.residuals.back()) + std::fabs(small.residuals.front()), 0.0);
}

TEST_F(MultiCurveBootstrap, ACurveWithoutInstrumentsSolvesToNothingAndCannotBecomeADiscountCurve) {
  // Ordering refuses such a curve first; called directly, the steps fail cleanly too.
  ResolvedCurveConfiguration empty(CurveConfiguration{kSofr, DayCounter::Actual360, Interpolator::LogLinear, true, {}});
  const auto solver = bootstrapper({});
  expect_cv_error([&] { (void)solver.bootstrap_next_curve(empty, {}, {}, market_->quotes, Level::Mid); },
                  CvErrorKind::ValueNotSet,
                  "Value not set error: Curve SOFR configuration not resolved");
  empty.resolve(market_->quotes, Level::Mid, std::nullopt);
  const BootstrappedCurve curve = solver.bootstrap_next_curve(empty, {}, {}, market_->quotes, Level::Mid);
  EXPECT_EQ(curve.discount_factors, std::vector<double>{1.0});
  expect_cv_error([&] { (void)MultiCurveBootstrapper::curve_element(empty, curve); }, CvErrorKind::InvalidValue,
                  "Invalid value error: Discount curve needs at least two pillars, got 1");
}

}  // namespace
}  // namespace corvane
