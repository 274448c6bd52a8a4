/*
 * Tests the lattice pricer for callable bonds from the outside, through the evaluation of whole
 * trades, and in one test through its plain value call. Values are checked against straight bonds
 * discounted on the curve, which bound or equal the callable value in chosen cases. Other tests
 * check that a solved OAS reprices the bond, that sensitivities agree with repricing, and that
 * results do not depend on earlier valuations or on other threads. The last test fixes the error
 * kind and text for each refused input. Market, context and bond builders come from the shared
 * callable-bond helpers, and tests copy the market before changing its configuration.
 */
#include "pricers/fixedincome/callable/tree_based_bond_pricer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "callable_bond_test_market.hpp"
#include "context/pricing_context.hpp"
#include "discounting/fixed_income_discount_policy.hpp"
#include "instruments/fixedincome/make_stepped_coupon_bond.hpp"
#include "pricers/fixedincome/bond_analytics.hpp"
#include "quotes/quote_store_records.hpp"
#include "rates/curve_configuration.hpp"
#include "rates/plain_curve.hpp"
#include "support/expect_cv_error.hpp"
#include "support/finite_difference.hpp"
#include "utils/record_reader.hpp"

namespace corvane {
namespace {

using namespace callable_bond_testing;

// Ties one model to the SOFR index under the tree implementation. The model is looked up by that
// index, so a test that wants the lookup to fail has only to change the index afterwards.
PricerConfiguration tree_configuration(ModelConfiguration model, TimeGridConfiguration grid = {}) {
  return {InstrumentType::SteppedCouponBond, PricerImplementation::tree_based(grid), {{kSofr, std::move(model)}}};
}

EvaluationResults evaluate(const SteppedCouponBondTrade& trade, std::vector<Request> requests,
                           const PricingContext& context) {
  return evaluate_bond(TreeBasedBondPricer(sofr_bond_policy()), trade, requests, context);
}

double value_at_oas(const SteppedCouponBond& bond, double oas, const PricingContext& context) {
  return value_at_spread<TreeBasedBondPricer>(bond, oas, context);
}

// Passes itself to the base as template argument and supplies the static configuration function
// that makes a model into a tree setup. The market and context members used by the tests are
// inherited from that base.
class TreeBasedBondPricerTest : public CallableBondEngineTest<TreeBasedBondPricerTest> {
 public:
  static PricerConfiguration configuration(ModelConfiguration model) { return tree_configuration(std::move(model)); }
};

TEST_F(TreeBasedBondPricerTest, ABondWithoutCallsIsValuedByDiscountingWithoutAConfiguration) {
  const SofrMarket bare_market(tree_configuration(hull_white(0.03, 0.01)));
  SofrMarket unconfigured = bare_market;
  // With no configuration at all, a lattice would have neither model nor grid to work from, so a
  // price can come only from discounting the flows.
  unconfigured.configurations.clear();
  const SteppedCouponBond bond = callable_bond(std::nullopt);
  const EvaluationResults results =
      evaluate(trade_of(bond, BondPricingAnchor::z_spread(0.0)), {Request::Value}, unconfigured.context());
  // The tolerance is relative to the price, which is of the order of the million notional, so it
  // allows roughly a thousandth of a currency unit.
  EXPECT_NEAR(*results.price, straight_value(bond, *context_), 1e-9 * *results.price);
}

// On a daily grid of the curve's own Actual360 days every flow sits on a step, so a call
// that never binds leaves exactly the straight bond; a lattice that measured its times in
// Actual365 would read every discount factor some 1.4 % of its time too early.
TEST_F(TreeBasedBondPricerTest, ACallThatNeverBindsLeavesTheStraightBondOnTheCurvesClock) {
  SofrMarket daily = *market_;
  // The grid asks for Actual365 on purpose, although the curve counts in Actual360: the lattice
  // must measure its times in the curve's days whatever the grid names. Five years hold at most
  // 1827 days, so one step a day stays below the limit of 2048 steps.
  daily.configurations = {tree_configuration(hull_white(0.03, 0.01), {360, 2048, DayCounter::Actual365})};
  // A strike of 1000 per 100 of notional is far above any value the bond can take here, so calling
  // never pays.
  const SteppedCouponBond bond = callable_bond(1000.0, 1, 5);
  EXPECT_NEAR(value_at_oas(bond, 0.0, daily.context()), straight_value(bond, *context_), 1e-10 * 1e6);
}

// On a daily grid of the curve's days, so that the bounds, discounted at their own dates,
// are also the lattice's values at sigma zero.
TEST_F(TreeBasedBondPricerTest, TheCallCapsTheValueWhichFallsAsSigmaRises) {
  const TimeGridConfiguration daily{360, 2048, DayCounter::Actual360};
  // Neither bond has a call. The first runs the full five years and the second matures at year
  // three, the first call date, so they stand for an issuer who never calls and one who calls at
  // once. The issuer picks the cheaper course, so the callable bond cannot be worth more than
  // either.
  const double straight = straight_value(callable_bond(std::nullopt, 3, 5), *context_);
  const double redeemed_at_first_call = straight_value(callable_bond(std::nullopt, 3, 3), *context_);
  // Starts at infinity so that the first sigma passes the strict comparison and only later ones
  // are compared with a real value.
  double previous = std::numeric_limits<double>::infinity();
  for (const double sigma : {0.0, 0.005, 0.01, 0.02}) {
    SCOPED_TRACE(sigma);
    SofrMarket market = *market_;
    market.configurations = {tree_configuration(hull_white(0.03, sigma), daily)};
    const double callable = value_at_oas(callable_bond(100.0, 3, 5), 0.0, market.context());
    // The small slack absorbs rounding at sigma zero, where the callable value can lie right on
    // the bound.
    EXPECT_LE(callable, std::min(straight, redeemed_at_first_call) + 1e-6);
    // Strictly lower each time: more volatility makes the issuer's option dearer, and the holder
    // is short that option.
    EXPECT_LT(callable, previous);
    previous = callable;
  }
}

// Without volatility the issuer calls exactly when the bond is worth more than the strike,
// so a single call leaves the lower of the bond held to maturity and the bond redeemed then.
TEST_F(TreeBasedBondPricerTest, AtZeroSigmaASingleCallLeavesTheLowerOfTheTwoBonds) {
  SofrMarket daily = *market_;
  daily.configurations = {tree_configuration(hull_white(0.03, 0.0), {360, 2048, DayCounter::Actual360})};
  const PricingContext context = daily.context();
  // Strikes below, at and above par, so that the cheaper course for the issuer is not fixed in
  // advance by the choice of strike.
  for (const double strike : {98.0, 100.0, 104.0}) {
    SCOPED_TRACE(strike);
    const double held = straight_value(callable_bond(std::nullopt, 3, 5), context);
    // Starts from the three-year bond, which repays 100, and corrects the repayment to the strike,
    // discounted from the call date. At 98 this takes off 20,000 times the discount factor; at 104
    // the bracket is negative and 40,000 times the factor is added. The coupons up to that date
    // are the same either way.
    const double redeemed = straight_value(callable_bond(std::nullopt, 3, 3), context) -
                            1e6 * context.constructed_elements().discount_curve(kSofr)->curve()
                                      .discount_factor(Date(2028, 1, 15)).value() * (1.0 - strike / 100.0);
    // Built by hand because the reference needs one call date only. Its coupon, notional and dates
    // have to agree with the bonds from the helper, or the two sides would describe different
    // contracts.
    SteppedCouponBond single_call = MakeSteppedCouponBond()
                                        .with_identifier("CALL-2030")
                                        .with_notional(1e6)
                                        .with_start_date(kMarketDate)
                                        .with_maturity_date(Date(2030, 1, 15))
                                        .with_payment_frequency(Frequency::Semiannual)
                                        .with_currency(Currency::USD)
                                        .with_coupons({fixed_rate(0.04)})
                                        .with_notional_percentages({1.0})
                                        .with_call_schedule({{Date(2028, 1, 15), std::nullopt, strike}})
                                        .build();
    EXPECT_NEAR(value_at_oas(single_call, 0.0, context), std::min(held, redeemed), 1e-9 * held);
  }
}

TEST_F(TreeBasedBondPricerTest, ASolvedOasGivesBackTheQuotedDirtyValue) {
  const SteppedCouponBond bond = callable_bond(100.0);
  // The anchor fixes the price and the OAS is solved from it, so both are requested here: the
  // price shows what was quoted and the OAS is fed back below.
  const EvaluationResults from_price =
      evaluate(trade_of(bond, BondPricingAnchor::clean_price(97.5)), {Request::Value, Request::OAS}, *context_);
  ASSERT_TRUE(from_price.oas.has_value());
  // 97.5 percent of the million notional is 975,000; clean and dirty price agree only because
  // nothing has accrued.
  EXPECT_NEAR(*from_price.price, 975'000.0, 1e-9 * 975'000.0);  // no accrual on the start date
  // Closes the loop by using the solved OAS as input and valuing again, which tests the solver and
  // the valuation against each other.
  EXPECT_NEAR(value_at_oas(bond, *from_price.oas, *context_), *from_price.price, 1e-9 * *from_price.price);
}

// Each curve quote's sensitivity against a central difference of bootstrapping again, at the
// OAS held fixed; the OAS's own against a difference in the OAS. PayShort negates them all.
TEST_F(TreeBasedBondPricerTest, SensitivitiesMatchRebootstrappedRepricingAndPayShortNegatesThem) {
  // The OAS of 0.0035 is non-zero, so the spread takes part in the discounting while the curve
  // quotes are moved.
  expect_sensitivities_match_repricing<TreeBasedBondPricer>(callable_bond(100.0), 0.0035, *market_, *context_, 1e-4);
}

// A valuation builds its lattice into storage its thread kept from earlier ones, shorter
// and longer lattices among them; none of it may show in the results.
TEST_F(TreeBasedBondPricerTest, AValueAloneIsTheAdValuationsValueToTheBit) {
  expect_value_alone_is_the_ad_value<TreeBasedBondPricer>(callable_bond(100.0), *context_);
}

TEST_F(TreeBasedBondPricerTest, AnEvaluationGivesTheSameResultsWhateverRanBeforeIt) {
  const std::vector<Request> requests = {Request::Value, Request::OAS, Request::Sensitivities};
  const SteppedCouponBondTrade trade = trade_of(callable_bond(100.0), BondPricingAnchor::clean_price(97.5));
  // The reference result is taken before the other bonds run, and all evaluations here share one
  // thread and so the same kept storage.
  const EvaluationResults first = evaluate(trade, requests, *context_);
  // The results of these runs are thrown away; they matter only for the lattice they leave behind,
  // one of each maturity. They also start from an OAS and not a price, so the path through the
  // solver differs too.
  for (const int years : {5, 12}) {
    (void)evaluate(trade_of(callable_bond(100.0, 2, years), BondPricingAnchor::oas(0.002)), requests, *context_);
    SCOPED_TRACE(years);
    const EvaluationResults again = evaluate(trade, requests, *context_);
    // Exact equality, because repeating the same arithmetic on the same inputs must give the same
    // bits; a tolerance could hide a leftover value.
    EXPECT_EQ(*again.price, *first.price);
    EXPECT_EQ(*again.oas, *first.oas);
    EXPECT_EQ(again.sensitivities->instrument_keys(), first.sensitivities->instrument_keys());
    EXPECT_EQ(again.sensitivities->values(), first.sensitivities->values());
  }
}

// Plain valuations running at once on several threads, each on lattices of two sizes in
// turn, agree bit for bit with the same valuations on one thread.
TEST_F(TreeBasedBondPricerTest, PlainValuationsOnManyThreadsAgreeWithOneThread) {
  const TreeBasedBondPricer pricer(sofr_bond_policy());
  // Holds everything a plain valuation reads, prepared once on the main thread and only read
  // afterwards. Members are initialised in the order they are declared, not the order of the
  // initialiser list: the leg needs the trade and the prepared data, the flows need the leg and
  // the curve needs the prepared data. Reordering the declarations would read members before they
  // exist.
  struct Bond {
    Bond(const TreeBasedBondPricer& pricer, int years, const PricingContext& context)
        : trade(trade_of(callable_bond(100.0, 2, years), BondPricingAnchor::oas(0.0))),
          prepared(pricer.prepare(trade, kSofr, context)),
          leg(resolve_leg(trade.instrument().leg(), prepared.market_data, kMarketDate)),
          flows(plain_cashflows(remaining_cashflows(leg, kMarketDate))),
          curve(prepared.market_data.constructed_elements.discount_curve(kSofr)->curve()) {}
    SteppedCouponBondTrade trade;
    TreeBasedBondPricer::Prepared prepared;
    Leg<Dual> leg;
    std::vector<ResolvedCashflow<double>> flows;
    PlainCurve curve;
  };
  const Bond ten_years(pricer, 10, *context_);
  const Bond four_years(pricer, 4, *context_);
  const std::vector<const Bond*> bonds = {&ten_years, &four_years};
  // Builds its inputs anew on every call from const data, so threads that run it at the same time
  // share nothing they write to through this function.
  const auto value_of = [&](const Bond& bond, double spread) {
    const BondValuationInputs<double> inputs =
        make_valuation_inputs<double>(bond.curve, bond.flows, bond.leg, bond.trade.instrument().call_schedule(),
                                      bond.trade.units(), kMarketDate, bond.curve.day_counter());
    // Without a shared lattice, so every valuation builds its own.
    return pricer.value(TreeBasedBondPricer::Model{bond.prepared.model.callable, nullptr}, inputs, spread);
  };
  const std::vector<double> spreads = {0.0, 0.004};
  // Filled on the main thread in the order both bonds at the first spread, then both at the
  // second. The threads below must keep the same nesting of loops, since the vectors are compared
  // element by element.
  std::vector<double> expected;
  for (const double spread : spreads) {
    for (const Bond* bond : bonds) expected.push_back(value_of(*bond, spread));
  }
  constexpr std::size_t kThreads = 4;
  // Sized up front so that each thread appends to its own inner vector and the outer one never
  // moves its elements; this is why no lock is needed.
  std::vector<std::vector<double>> found(kThreads);
  {
    // Each jthread joins when it is destroyed, so the end of this block waits for all of them. The
    // block must close before the results are read.
    std::vector<std::jthread> threads;
    for (std::size_t t = 0; t < kThreads; ++t) {
      // The index is captured by value because the loop goes on changing it while the thread runs;
      // the rest can be captured by reference because it outlives the join.
      threads.emplace_back([&, t] {
        for (const double spread : spreads) {
          for (const Bond* bond : bonds) found[t].push_back(value_of(*bond, spread));
        }
      });
    }
  }
  for (std::size_t t = 0; t < kThreads; ++t) EXPECT_EQ(found[t], expected) << "thread " << t;
}

TEST_F(TreeBasedBondPricerTest, Errors) {
  const SteppedCouponBond callable = callable_bond(100.0);
  // Works on a copy of the fixture's market, so one case's configuration cannot reach another.
  const auto with_configuration = [&](PricerConfiguration configuration) {
    SofrMarket market = *market_;
    market.configurations = {std::move(configuration)};
    return market.context();
  };
  const auto value_with = [&](PricerConfiguration configuration) {
    // Returns a run to be carried out later, from the table loop. The configuration is copied into
    // it because the parameter it comes from is gone by then.
    return [&, configuration] {
      (void)evaluate(trade_of(callable, BondPricingAnchor::oas(0.0)), {Request::Value},
                     with_configuration(configuration));
    };
  };
  PricerConfiguration fourier = tree_configuration(hull_white(0.03, 0.01));
  fourier.pricer = PricerImplementation::backward_fourier_evolution({}, {});
  PricerConfiguration other_index = tree_configuration(hull_white(0.03, 0.01));
  // The model itself stays valid; only its index differs from the SOFR index the bond is priced
  // on.
  other_index.models.front().market_index = MarketIndex(MarketIndexKind::ESTR);
  // The node-budget case also pins the clock: its grid asks for Actual365, yet the expected text
  // reports Actual360. The step count agrees: ten years of 3652 days are 10.144 years of 360 days,
  // which at 1000 steps a year rounds up to 10145, while a year of 365 days would give about
  // 10006.
  const struct {
    std::string name;
    std::function<void()> run;
    CvErrorKind kind;
    std::string message;
  } cases[] = {
      {"the Fourier engine configured", value_with(fourier), CvErrorKind::InvalidValue,
       "Invalid value error: TreeBasedBondPricer requires a TreeBased context configuration, got " +
           fourier.pricer.debug_string()},
      {"no model for the index", value_with(other_index), CvErrorKind::NotFound,
       "Not found error: Bond pricing model not found for index SOFR"},
      {"BrownianMotion",
       value_with(tree_configuration(ModelConfiguration::BrownianMotion{LognormalParameterSource::fixed({0.2}), {}})),
       CvErrorKind::InvalidValue, "Invalid value error: BrownianMotion is not a short-rate callable-bond model"},
      {"Lgm", value_with(tree_configuration(ModelConfiguration::Lgm{0.03, GaussianParameterSource::fixed({0.01})})),
       CvErrorKind::InvalidValue,
       "Invalid value error: Callable-bond lattices currently support HullWhite; Lgm support is not yet implemented"},
      {"negative sigma", value_with(tree_configuration(hull_white(0.03, -0.01))), CvErrorKind::InvalidValue,
       "Invalid value error: Gaussian short-rate sigma must be finite and non-negative, got -0.01"},
      {"NaN sigma", value_with(tree_configuration(hull_white(0.03, std::nan("")))), CvErrorKind::InvalidValue,
       "Invalid value error: Gaussian short-rate sigma must be finite and non-negative, got NaN"},
      {"NaN alpha", value_with(tree_configuration(hull_white(std::nan(""), 0.01))), CvErrorKind::InvalidValue,
       "Invalid value error: Hull-White alpha must be finite, got NaN"},
      {"a grid beyond the node budget",
       value_with(tree_configuration(hull_white(0.0, 0.01), {1000, kMaxLatticeSteps, DayCounter::Actual365})),
       CvErrorKind::InvalidValue,
       "Invalid value error: Hull-White tree on 10145 steps (TimeGridConfiguration { steps_per_year: 1000, "
       "max_steps: 1000000, day_counter: Actual360 }) needs more than 8388608 lattice nodes; lower steps_per_year "
       "or max_steps"},
      {"settlement after the evaluation date",
       [&] {
         (void)evaluate(trade_of(callable, BondPricingAnchor::oas(0.0), Side::LongReceive, Date(2025, 1, 17)),
                        {Request::Value}, *context_);
       },
       CvErrorKind::InvalidValue,
       "Invalid value error: Callable-bond lattice settlement must equal the context evaluation date"},
      {"a ZSpread anchor",
       [&] { (void)evaluate(trade_of(callable, BondPricingAnchor::z_spread(0.0)), {Request::Value}, *context_); },
       CvErrorKind::InvalidValue,
       "Invalid value error: An issuer-call bond must be anchored by clean price, dirty price, or OAS"},
      {"a YieldToMaturity request",
       [&] {
         (void)evaluate(trade_of(callable, BondPricingAnchor::oas(0.0)), {Request::YieldToMaturity}, *context_);
       },
       CvErrorKind::InvalidValue,
       "Invalid value error: Yield-to-maturity and modified duration are not defined for SteppedCouponBond; use "
       "price, OAS, and sensitivities"},
      {"a ZSpread request",
       [&] { (void)evaluate(trade_of(callable, BondPricingAnchor::oas(0.0)), {Request::ZSpread}, *context_); },
       CvErrorKind::InvalidValue, "Invalid value error: Use OAS rather than ZSpread for an issuer-call bond"},
  };
  // Kind and full text are both compared, so rewording an error in the pricer means changing the
  // table as well.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expect_cv_error(c.run, c.kind, c.message);
  }
}

}  // namespace
}  // namespace corvane
