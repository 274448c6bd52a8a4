#include "pricers/fixedincome/callable/backward_fourier_evolution_bond_pricer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "callable_bond_test_market.hpp"
#include "context/pricing_context.hpp"
#include "discounting/fixed_income_discount_policy.hpp"
#include "instruments/fixedincome/make_stepped_coupon_bond.hpp"
#include "pricers/fixedincome/bond_analytics.hpp"
#include "pricers/fixedincome/callable/tree_based_bond_pricer.hpp"
#include "quotes/quote_store_records.hpp"
#include "rates/plain_curve.hpp"
#include "rates/curve_configuration.hpp"
#include "support/expect_cv_error.hpp"
#include "support/finite_difference.hpp"
#include "utils/record_reader.hpp"
#include "volatility/model_calibration_configuration.hpp"
#include "volatility/volatility_cube_configuration.hpp"

namespace corvane::fourier_bond_pricer_test {
namespace {

using namespace callable_bond_testing;

PricerConfiguration fourier_configuration(ModelConfiguration model, TimeGridConfiguration time_grid = {},
                                          FourierGridConfiguration fourier_grid = {}) {
  return {InstrumentType::SteppedCouponBond,
          PricerImplementation::backward_fourier_evolution(time_grid, fourier_grid),
          {{kSofr, std::move(model)}}};
}

EvaluationResults evaluate(const SteppedCouponBondTrade& trade, std::vector<Request> requests,
                           const PricingContext& context) {
  return evaluate_bond(BackwardFourierEvolutionBondPricer(sofr_bond_policy()), trade, requests, context);
}

double fourier_value(const SteppedCouponBond& b, double oas, const PricingContext& context) {
  return value_at_spread<BackwardFourierEvolutionBondPricer>(b, oas, context);
}

double tree_value(const SteppedCouponBond& b, double oas, const PricingContext& context) {
  return value_at_spread<TreeBasedBondPricer>(b, oas, context);
}

// A daily grid on the curve's own Actual360 days: every flow and call falls on a step, so
// values discounted at the flows' own dates are values at grid times.
const TimeGridConfiguration kDaily{360, 2048, DayCounter::Actual360};

class BackwardFourierEvolutionBondPricerTest : public CallableBondEngineTest<BackwardFourierEvolutionBondPricerTest> {
 public:
  static PricerConfiguration configuration(ModelConfiguration model) { return fourier_configuration(std::move(model)); }
};

TEST_F(BackwardFourierEvolutionBondPricerTest, ABondWithoutCallsIsValuedByDiscountingWithoutAConfiguration) {
  SofrMarket unconfigured = *market_;
  unconfigured.configurations.clear();
  const SteppedCouponBond straight = callable_bond(std::nullopt);
  EXPECT_NEAR(fourier_value(straight, 0.0, unconfigured.context()), straight_value(straight, *context_),
              1e-9 * 1e6);
}

// At sigma zero the evolution is the deterministic recursion: with one call date the
// flows up to the call plus the lower of the flows after it and the call price, all
// discounted on the curve (the daily grid puts every date on a step).
TEST_F(BackwardFourierEvolutionBondPricerTest, WithoutVolatilityOneCallGivesTheLowerOfHeldAndCalled) {
  const PricingContext context = market_->with(fourier_configuration(hull_white(0.03, 0.0), kDaily)).context();
  const auto& curve = context_->constructed_elements().discount_curve(kSofr)->curve();
  const Date call_date(2028, 1, 15);
  for (const double strike : {97.0, 100.0, 110.0}) {
    SCOPED_TRACE(strike);
    SteppedCouponBond callable = callable_bond(strike, 3, 5);
    callable = MakeSteppedCouponBond()
                   .with_identifier("CALL-2035")
                   .with_notional(1e6)
                   .with_start_date(kMarketDate)
                   .with_maturity_date(Date(2030, 1, 15))
                   .with_payment_frequency(Frequency::Semiannual)
                   .with_currency(Currency::USD)
                   .with_coupons({fixed_rate(0.04)})
                   .with_notional_percentages({1.0})
                   .with_call_schedule({{call_date, std::nullopt, strike}})
                   .build();
    double up_to_call = 0.0;
    double after_call = 0.0;
    for (const auto& flow : remaining_cashflows(callable.leg(), kMarketDate)) {
      const double discounted = flow.amount.value() * curve.discount_factor(flow.payment_date).value();
      (flow.payment_date <= call_date ? up_to_call : after_call) += discounted;
    }
    const double called = strike / 100.0 * 1e6 * curve.discount_factor(call_date).value();
    EXPECT_NEAR(fourier_value(callable, 0.0, context), up_to_call + std::min(after_call, called), 1e-9 * 1e6);
  }
}

// A call far above any value never binds: the straight bond discounted at the grid times,
// which at sigma zero is the deterministic recursion, up to the state grid's
// discretisation (the linear interpolation of the decayed points overstates a convex
// value by about 2e-5 of it over ten years at the default grids). On the daily grid of this Actual360 curve's days that is the straight
// bond at its own dates; a lattice that measured time in Actual365 would read every
// discount factor some 1.4 % of its time too early, about 50 days at ten years.
TEST_F(BackwardFourierEvolutionBondPricerTest, ACallThatNeverBindsLeavesTheStraightBondOnTheCurvesClock) {
  const SteppedCouponBond callable = callable_bond(1000.0, 1, 5);
  const PricingContext daily = market_->with(fourier_configuration(hull_white(0.03, 0.01), kDaily)).context();
  EXPECT_NEAR(fourier_value(callable, 0.0, daily), straight_value(callable, *context_), 5e-6 * 1e6);
  const PricingContext stochastic = market_->with(fourier_configuration(hull_white(0.03, 0.01))).context();
  const PricingContext deterministic = market_->with(fourier_configuration(hull_white(0.03, 0.0))).context();
  for (const double oas : {0.0, 0.01}) {
    SCOPED_TRACE(oas);
    EXPECT_NEAR(fourier_value(callable_bond(1000.0), oas, stochastic), fourier_value(callable_bond(1000.0), oas, deterministic),
                3e-5 * 1e6);
  }
}

TEST_F(BackwardFourierEvolutionBondPricerTest, TheCallCapsTheValueWhichFallsAsSigmaRises) {
  const double straight = straight_value(callable_bond(std::nullopt, 3, 5), *context_);
  const double redeemed_at_first_call = straight_value(callable_bond(std::nullopt, 3, 3), *context_);
  double previous = std::numeric_limits<double>::infinity();
  for (const double sigma : {0.0, 0.005, 0.01, 0.02}) {
    SCOPED_TRACE(sigma);
    const PricingContext context = market_->with(fourier_configuration(hull_white(0.03, sigma), kDaily)).context();
    const double callable = fourier_value(callable_bond(100.0, 3, 5), 0.0, context);
    EXPECT_LE(callable, std::min(straight, redeemed_at_first_call) + 1e-6 * 1e6);
    EXPECT_LT(callable, previous);
    previous = callable;
  }
}

// Two different discretisations of one model: they agree where each has converged.
TEST_F(BackwardFourierEvolutionBondPricerTest, AgreesWithTheTreeAtTheDefaultAndAtDoubledSteps) {
  for (const std::uint64_t steps_per_year : {48, 96}) {
    SCOPED_TRACE(steps_per_year);
    const TimeGridConfiguration grid{steps_per_year, 2048, DayCounter::Actual365};
    SofrMarket fourier_market = market_->with(fourier_configuration(hull_white(0.03, 0.01), grid));
    SofrMarket tree_market = market_->with(
        {InstrumentType::SteppedCouponBond, PricerImplementation::tree_based(grid), {{kSofr, hull_white(0.03, 0.01)}}});
    const SteppedCouponBond callable = callable_bond(100.0);
    const double fourier = fourier_value(callable, 0.002, fourier_market.context());
    const double tree = tree_value(callable, 0.002, tree_market.context());
    EXPECT_NEAR(fourier, tree, 1e-4 * tree);
  }
}

TEST_F(BackwardFourierEvolutionBondPricerTest, ASolvedOasGivesBackTheQuotedDirtyValue) {
  const SteppedCouponBond callable = callable_bond(100.0);
  const EvaluationResults from_price =
      evaluate(trade_of(callable, BondPricingAnchor::clean_price(97.5)), {Request::Value, Request::OAS}, *context_);
  ASSERT_TRUE(from_price.oas.has_value());
  EXPECT_NEAR(*from_price.price, 975'000.0, 1e-9 * 975'000.0);  // no accrual on the start date
  EXPECT_NEAR(fourier_value(callable, *from_price.oas, *context_), *from_price.price, 1e-9 * *from_price.price);
}

// Each curve quote's sensitivity against a central difference of bootstrapping again, at the
// OAS held fixed; the OAS's own against a difference in the OAS. PayShort negates them all.
TEST_F(BackwardFourierEvolutionBondPricerTest, SensitivitiesMatchRebootstrappedRepricingAndPayShortNegatesThem) {
  expect_sensitivities_match_repricing<BackwardFourierEvolutionBondPricer>(callable_bond(100.0), 0.0035, *market_,
                                                                          *context_, 1e-6);
}

// A sigma calibrated at every valuation to ATM swaptions of the example cube: each
// volatility quote's sensitivity against repricing with the quote moved, which calibrates
// again. A quote moves its own sigma and the next, whose effects on the bond nearly cancel,
// so the difference steps 1e-5: at 1e-6 the root search's 1e-12 in each price shows.
TEST_F(BackwardFourierEvolutionBondPricerTest, CalibratedVolatilitySensitivitiesMatchRecalibratedRepricing) {
  const ModelConfiguration calibrated = ModelConfiguration::HullWhite{
      0.03, GaussianParameterSource::calibrated(
                ModelCalibrationConfiguration{CalibrationSource::cube(kSofr),
                                              {std::vector<Period>{Period(1, TimeUnit::Years), Period(2, TimeUnit::Years), Period(5, TimeUnit::Years)},
                                               std::vector<Period>{Period(5, TimeUnit::Years)}, Strike::atm()}})};
  const SofrMarket market = market_->with_volatility_cube().with(fourier_configuration(calibrated));
  const SteppedCouponBond callable = callable_bond(100.0);
  const double oas = 0.0035;
  const EvaluationResults results = evaluate(trade_of(callable, BondPricingAnchor::oas(oas)),
                                             {Request::Value, Request::Sensitivities}, market.context());
  const SensitivityMap& map = *results.sensitivities;
  std::vector<std::string> moved;
  for (std::size_t i = 0; i < map.instrument_keys().size(); ++i) {
    if (map.instrument_keys()[i].starts_with("Swaption_") && map.values()[i] != 0.0) {
      moved.push_back(map.instrument_keys()[i]);
    }
  }
  EXPECT_EQ(moved, (std::vector<std::string>{"Swaption_USD_SOFR_1Y_5Y_ATM_Normal", "Swaption_USD_SOFR_2Y_5Y_ATM_Normal",
                                             "Swaption_USD_SOFR_5Y_5Y_ATM_Normal"}));
  for (const std::string& label : moved) {
    SCOPED_TRACE(label);
    const auto quote = std::find_if(market.quotes.quotes.begin(), market.quotes.quotes.end(),
                                    [&](const QuoteRecord& q) { return q.identifier == label; });
    ASSERT_NE(quote, market.quotes.quotes.end());
    const double reference = central_difference(
        [&, at = quote - market.quotes.quotes.begin()](double mid) {
          SofrMarket bumped = market;
          bumped.quotes.quotes[at].mid = mid;
          return fourier_value(callable, oas, bumped.context());
        },
        *quote->mid, 1e-5);
    const auto at = std::find(map.instrument_keys().begin(), map.instrument_keys().end(), label);
    EXPECT_NEAR(map.values()[at - map.instrument_keys().begin()], reference, 1e-6 * std::fabs(reference) + 1e-2);
  }
}

// The value as a function of the spread, as the OAS solve asks for it, keeps what does not
// depend on the spread from one call to the next: each call must still give the pricer's
// value at that spread to the bit, and a bond without calls its discounted value.
TEST_F(BackwardFourierEvolutionBondPricerTest, TheValueAtSpreadsIsTheValueAtEachSpreadToTheBit) {
  const BackwardFourierEvolutionBondPricer pricer(sofr_bond_policy());
  for (const std::optional<double> strike : {std::optional<double>(100.0), std::optional<double>()}) {
    SCOPED_TRACE(strike ? "callable" : "without calls");
    const SteppedCouponBond bond = callable_bond(strike);
    const SteppedCouponBondTrade trade = trade_of(bond, at_spread(bond, 0.0));
    const BackwardFourierEvolutionBondPricer::Prepared prepared = pricer.prepare(trade, kSofr, *context_);
    const Leg<Dual> leg = resolve_leg(bond.leg(), prepared.market_data, kMarketDate);
    const std::vector<ResolvedCashflow<double>> flows = plain_cashflows(remaining_cashflows(leg, kMarketDate));
    const PlainCurve curve(prepared.market_data.constructed_elements.discount_curve(kSofr)->curve());
    const BondValuationInputs<double> inputs = make_valuation_inputs<double>(
        curve, flows, leg, bond.call_schedule(), trade.units(), kMarketDate, curve.day_counter());
    const std::function<double(double)> value_at = pricer.spread_valuation(prepared.model, inputs);
    for (const double spread : {-0.05, 0.05, 0.0035, -0.0137, 0.0035}) {
      SCOPED_TRACE("spread " + std::to_string(spread));
      EXPECT_EQ(value_at(spread), pricer.value(prepared.model, inputs, spread));
    }
  }
}

// One pricer solving for the OAS on several threads at once: what a solve keeps across its
// trials is its own, so every thread finds one thread's bits.
TEST_F(BackwardFourierEvolutionBondPricerTest, SolvesOnManyThreadsAgreeWithOneThread) {
  const BackwardFourierEvolutionBondPricer pricer(sofr_bond_policy());
  const std::vector<SteppedCouponBondTrade> trades = {
      trade_of(callable_bond(100.0), BondPricingAnchor::clean_price(97.5)),
      trade_of(callable_bond(100.0, 2, 4), BondPricingAnchor::clean_price(101.0))};
  const std::vector<Request> requests{Request::Value, Request::OAS};
  const auto solve_all = [&] {
    std::vector<double> found;
    for (const SteppedCouponBondTrade& trade : trades) {
      const EvaluationResults r = evaluate_bond(pricer, trade, requests, *context_);
      found.push_back(*r.price);
      found.push_back(*r.oas);
    }
    return found;
  };
  const std::vector<double> expected = solve_all();
  constexpr std::size_t kThreads = 4;
  std::vector<std::vector<double>> found(kThreads);
  {
    std::vector<std::jthread> threads;
    for (std::size_t t = 0; t < kThreads; ++t) threads.emplace_back([&, t] { found[t] = solve_all(); });
  }
  for (std::size_t t = 0; t < kThreads; ++t) EXPECT_EQ(found[t], expected) << "thread " << t;
}

TEST_F(BackwardFourierEvolutionBondPricerTest, AValueAloneIsTheAdValuationsValueToTheBit) {
  expect_value_alone_is_the_ad_value<BackwardFourierEvolutionBondPricer>(callable_bond(100.0), *context_);
}

TEST_F(BackwardFourierEvolutionBondPricerTest, Errors) {
  const SteppedCouponBond callable = callable_bond(100.0);
  const auto value_with = [&](PricerConfiguration configuration) {
    return [&, configuration] {
      (void)evaluate(trade_of(callable, BondPricingAnchor::oas(0.0)), {Request::Value},
                     market_->with(configuration).context());
    };
  };
  PricerConfiguration tree = fourier_configuration(hull_white(0.03, 0.01));
  tree.pricer = PricerImplementation::tree_based({});
  PricerConfiguration other_index = fourier_configuration(hull_white(0.03, 0.01));
  other_index.models.front().market_index = MarketIndex(MarketIndexKind::ESTR);
  const struct {
    std::string name;
    std::function<void()> run;
    CvErrorKind kind;
    std::string message;
  } cases[] = {
      {"the tree configured", value_with(tree), CvErrorKind::InvalidValue,
       "Invalid value error: BackwardFourierEvolutionBondPricer requires a BackwardFourierEvolution context "
       "configuration, got " +
           tree.pricer.debug_string()},
      {"no model for the index", value_with(other_index), CvErrorKind::NotFound,
       "Not found error: Bond pricing model not found for index SOFR"},
      {"NaN alpha", value_with(fourier_configuration(hull_white(std::nan(""), 0.01))), CvErrorKind::InvalidValue,
       "Invalid value error: Hull-White alpha must be finite, got NaN"},
      {"a grid beyond the budget",
       value_with(fourier_configuration(hull_white(0.03, 0.01), {}, {std::uint64_t{1} << 20, 10.0})),
       CvErrorKind::InvalidValue,
       "Invalid value error: Fourier grid of 487 steps by 1048576 points exceeds the budget of 134217728 cells"},
      {"a mean reversion that blows the grid up",
       value_with(fourier_configuration(hull_white(-40.0, 0.01))), CvErrorKind::InvalidValue,
       "Invalid value error: Fourier grid half-width must be finite, got inf"},
      {"settlement after the evaluation date",
       [&] {
         (void)evaluate(trade_of(callable, BondPricingAnchor::oas(0.0), Side::LongReceive, Date(2025, 1, 17)),
                        {Request::Value}, *context_);
       },
       CvErrorKind::InvalidValue,
       "Invalid value error: Callable-bond lattice settlement must equal the context evaluation date"},
      {"a yield request",
       [&] { (void)evaluate(trade_of(callable, BondPricingAnchor::oas(0.0)), {Request::YieldToMaturity}, *context_); },
       CvErrorKind::InvalidValue,
       "Invalid value error: Yield-to-maturity and modified duration are not defined for SteppedCouponBond; use "
       "price, OAS, and sensitivities"},
      {"a ZSpread request",
       [&] { (void)evaluate(trade_of(callable, BondPricingAnchor::oas(0.0)), {Request::ZSpread}, *context_); },
       CvErrorKind::InvalidValue, "Invalid value error: Use OAS rather than ZSpread for an issuer-call bond"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expect_cv_error(c.run, c.kind, c.message);
  }
}

}  // namespace
}  // namespace corvane::fourier_bond_pricer_test
