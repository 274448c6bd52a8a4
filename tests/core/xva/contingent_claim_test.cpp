/*
 * Checks contingent claims from building to valuation. A builder collects the terms and refuses
 * missing required fields and nesting that is too deep. The built claim states the market figures
 * it needs as a SimulationRequest, and a SimulationResponse brings the numbers it is valued with.
 * evaluate takes one response, while evaluate_dualfwd takes a row of them and finds the claim's
 * own through a request offset that has to be set first. The helpers supply common terms and
 * answers, so a test can state just what it is about.
 */
#include "xva/contingent_claim.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ad/tape.hpp"
#include "support/expect_cv_error.hpp"
#include "xva/make_contingent_claim.hpp"

namespace corvane {
namespace {

using Strategy = ClaimEvaluationStrategy;

// The accrual period has 91 days: 16 left in January, 29 in February, 31 in March and 15 in April.
// Expected values below use 91/360, so a change of either date must be carried over to them.
const Date kStart(2024, 1, 15);
const Date kEnd(2024, 4, 15);
// Differs from both accrual dates, so a request that fell back to the payment date can be told
// from one that used the accrual terms.
const Date kPay(2024, 4, 17);
const DayCounter kAct360(DayCounter::Actual360);
const MarketIndex kEuribor(MarketIndexKind::EURIBOR3m);

// Sets every field the builder requires and no optional one: market index, fixing date, accrual
// dates and FX currency stay unset for the caller to add.
MakeContingentClaim claim_terms(Strategy strategy, Side side = Side::LongReceive) {
  return MakeContingentClaim()
      .with_trade_id("T1")
      .with_leg_id(1)
      .with_payment_date(kPay)
      .with_currency(Currency::EUR)
      .with_notional(1e6)
      .with_side(side)
      .with_evaluation_strategy(std::move(strategy));
}

MakeContingentClaim floating_terms(Strategy strategy) {
  return claim_terms(std::move(strategy))
      .with_market_index(kEuribor)
      .with_fixing_date(kStart)
      .with_accrual_start(kStart)
      .with_accrual_end(kEnd);
}

// An argument of nullopt leaves that answer empty, which is not the same as zero: tests use it to
// see what a claim does without the figure. With the defaults, discount times FX is 0.99.
SimulationResponse<Dual> response(std::optional<double> forward, std::optional<double> discount = 0.9,
                                  std::optional<double> fx = 1.1) {
  SimulationResponse<Dual> r;
  if (forward) r.forward_rate = Dual(*forward);
  if (discount) r.discount = Dual(*discount);
  if (fx) r.fx = Dual(*fx);
  return r;
}

// A capped and floored coupon's payoff: the bounds net of the spread, as coupon
// definitions make it.
PayoffOps collar(double floor, double cap, double spread) {
  // The spread is taken off the bounds because the strategy adds it again afterwards. With floor 1
  // %, cap 4 % and spread 0.5 % the bounds are 0.5 % and 3.5 %; a forward of 6 % is cut to 3.5 %
  // and pays 4 % with the spread.
  return PayoffOps::max(PayoffOps::min(PayoffOps::underlying(), PayoffOps::constant(cap - spread)),
                        PayoffOps::constant(floor - spread));
}

TEST(MakeContingentClaim, ReportsTheFirstMissingRequiredFieldInFieldOrder) {
  const auto full = claim_terms(Strategy::KnownAmount{1.0});
  // Each row sets the fields before the named one, apart from the row that also lacks the side. A
  // leg id of 0 counts as given, since the next missing field is then named: the check is for
  // presence, not for a non-zero value.
  const struct {
    std::function<MakeContingentClaim()> builder;
    std::string text;
  } cases[] = {
      {[] { return MakeContingentClaim(); }, "trade_id is required"},
      {[] { return MakeContingentClaim().with_trade_id("T"); }, "leg_id is required"},
      // Without leg id and side, the leg id is named.
      {[] {
         return MakeContingentClaim().with_trade_id("T").with_payment_date(kPay).with_currency(Currency::EUR)
             .with_notional(1.0).with_evaluation_strategy(Strategy::KnownAmount{1.0});
       },
       "leg_id is required"},
      {[] { return MakeContingentClaim().with_trade_id("T").with_leg_id(0); }, "payment_date is required"},
      {[] { return MakeContingentClaim().with_trade_id("T").with_leg_id(0).with_payment_date(kPay); },
       "currency is required"},
      {[] {
         return MakeContingentClaim().with_trade_id("T").with_leg_id(0).with_payment_date(kPay).with_currency(
             Currency::EUR);
       },
       "notional is required"},
      {[] {
         return MakeContingentClaim().with_trade_id("T").with_leg_id(0).with_payment_date(kPay)
             .with_currency(Currency::EUR).with_notional(1.0);
       },
       "side is required"},
      {[] {
         return MakeContingentClaim().with_trade_id("T").with_leg_id(0).with_payment_date(kPay)
             .with_currency(Currency::EUR).with_notional(1.0).with_side(Side::LongReceive);
       },
       "evaluation_strategy is required"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The builder is called inside the lambda, so an error thrown while terms are set would be
    // caught by the same check as one from build.
    expect_cv_error([&] { (void)c.builder().build(); }, CvErrorKind::InvalidValue, "Invalid value error: " + c.text);
  }
  // A newly built claim has no place in a response row, no known fixing and no observed part;
  // these are set on the claim later.
  const ContingentClaim claim = full.build();
  EXPECT_FALSE(claim.request_offset());
  EXPECT_FALSE(claim.fixing());
  EXPECT_FALSE(claim.observed_start());
}

TEST(MakeContingentClaim, RefusesNestingDeeperThanTheLimit) {
  ContingentClaim claim = claim_terms(Strategy::KnownAmount{1.0}).build();
  // The known amount is level 0, so the loop ends with a claim nested 16 deep, which still builds.
  // The next wrap would be the 17th and is refused.
  for (int depth = 1; depth <= ContingentClaim::kMaxNestingDepth; ++depth) {
    // make_shared copies the claim, so assigning the new outer claim to the same variable leaves
    // the inner one intact.
    claim = claim_terms(Strategy::Nested{std::make_shared<const ContingentClaim>(claim)}).build();
  }
  expect_cv_error(
      [&] { (void)claim_terms(Strategy::Nested{std::make_shared<const ContingentClaim>(claim)}).build(); },
      CvErrorKind::InvalidValue, "Invalid value error: Nested contingent claims deeper than 16 levels are not supported");
}

TEST(ContingentClaim, SimulationRequestAsksForWhatTheStrategyReads) {
  const PayoffOps spot_call = PayoffOps::max(PayoffOps::sub(PayoffOps::underlying(), PayoffOps::constant(100.0)),
                                             PayoffOps::constant(0.0));
  const Date observation(2024, 3, 1);
  const ForwardRateRequest full_forward{kEuribor, kStart, kStart, kEnd};

  const ContingentClaim floating = floating_terms(Strategy::FloatingRate{0.0, kAct360}).build();
  EXPECT_EQ(floating.simulation_request().forward_rate, full_forward);

  // Defaults: fixing date and start fall back to the payment date, the end too.
  const ContingentClaim bare = claim_terms(Strategy::FloatingRate{0.0, kAct360}).with_market_index(kEuribor).build();
  EXPECT_EQ(bare.simulation_request().forward_rate, (ForwardRateRequest{kEuribor, kPay, kPay, kPay}));

  ContingentClaim fixed_already = floating;
  // A known fixing makes the forward unnecessary, so it is no longer asked for. The setter works
  // on a copy, leaving floating as it was for the nested case below.
  fixed_already.set_fixing(0.03);
  EXPECT_FALSE(fixed_already.simulation_request().forward_rate);

  // Without a market index there is nothing to ask a forward for. The claim still builds, so the
  // request is simply left empty.
  const ContingentClaim no_index = claim_terms(Strategy::FloatingRate{0.0, kAct360}).build();
  EXPECT_FALSE(no_index.simulation_request().forward_rate);

  const ContingentClaim index_payoff =
      claim_terms(Strategy::IndexPayoff{spot_call, observation}).with_market_index(kEuribor).build();
  // The spot is asked for on the observation date of the strategy, not on the payment date.
  EXPECT_EQ(index_payoff.simulation_request().spot, (SpotRequest{kEuribor, observation}));

  const ContingentClaim path =
      claim_terms(Strategy::PathDependent{spot_call, {kStart, kEnd}}).with_market_index(kEuribor).build();
  EXPECT_EQ(path.simulation_request().path_dependent, (PathDependentRequest{{kStart, kEnd}, kEuribor}));

  const ContingentClaim known = claim_terms(Strategy::KnownAmount{1.0}).with_fx_currency(Currency::USD).build();
  // Comparing the whole request also proves that a known amount asks for nothing but the FX rate.
  SimulationRequest expected_known;
  expected_known.fx = SimulatedFxRequest{std::nullopt, Currency::USD, Currency::EUR};
  EXPECT_EQ(known.simulation_request(), expected_known);

  // A nested claim asks what the inner one needs, converted by the outer claim's terms.
  const ContingentClaim nested =
      MakeContingentClaim()
          .with_trade_id("N")
          .with_leg_id(0)
          .with_payment_date(kPay)
          .with_currency(Currency::GBP)
          .with_notional(1.0)
          .with_side(Side::LongReceive)
          .with_evaluation_strategy(Strategy::Nested{std::make_shared<const ContingentClaim>(floating)})
          .build();
  const SimulationRequest nested_request = nested.simulation_request();
  // The forward request of the inner claim is passed on unchanged, while the FX request names the
  // outer claim's GBP and not the inner EUR.
  EXPECT_EQ(nested_request.forward_rate, full_forward);
  EXPECT_EQ(nested_request.fx, (SimulatedFxRequest{std::nullopt, std::nullopt, Currency::GBP}));
  EXPECT_FALSE(nested_request.discount);
  EXPECT_FALSE(nested_request.payment_date);
}

TEST(ContingentClaim, EvaluatesEachStrategyFromOneResponse) {
  const double tau = 91.0 / 360.0;  // 2024-01-15 to 2024-04-15
  // Discount 0.9, FX 1.1 and the notional together make 990000, the factor from a unit payoff to a
  // claim value.
  const double scale = 0.9 * 1.1 * 1e6;
  ContingentClaim with_fixing = floating_terms(Strategy::FloatingRate{0.001, kAct360}).build();
  with_fixing.set_fixing(0.03);
  // Fixing 0.01 two days into the period, 2024-01-17 to 2024-04-15 still to come.
  ContingentClaim straddling = floating_terms(Strategy::FloatingRate{0.001, kAct360}).build();
  // The last argument is the growth factor already earned from the start to 2024-01-17: 1 % over 2
  // of 360 days.
  straddling.split_observed_period(kStart, Date(2024, 1, 17), 1.0 + 0.01 * 2.0 / 360.0);
  const double remaining = 89.0 / 360.0;
  // The growth of the observed part is multiplied by that of the remaining 89 days at 4 %, then
  // turned back into a simple rate over all 91 days. That gives about 3.934 %, to which the spread
  // is added in the expected value.
  const double straddling_rate = ((1.0 + 0.01 * 2.0 / 360.0) * (1.0 + 0.04 * remaining) - 1.0) / tau;
  const PayoffOps spot_call = PayoffOps::max(PayoffOps::sub(PayoffOps::underlying(), PayoffOps::constant(100.0)),
                                             PayoffOps::constant(0.0));
  SimulationResponse<Dual> spot_response = response(std::nullopt);
  // The spot call pays 110 - 100 = 10. The separate path answer of 7 shows which of the two
  // figures a strategy reads.
  spot_response.spot = Dual(110.0);
  spot_response.path_dependent = Dual(7.0);

  // Some rows fix what missing or surplus answers mean. A known fixing of 3 % wins over the
  // simulated 5 %, and a missing forward counts as zero so that only the spread is paid. Missing
  // discount and FX act as 1, giving 0.025 * 1e6 = 25000. In the nested row both levels apply the
  // response's discount and FX: 0.5 * 2 * 0.99 = 0.99 is the inner value, then scaled by 990000.
  const struct {
    std::string name;
    ContingentClaim claim;
    SimulationResponse<Dual> answer;
    double expected;
  } cases[] = {
      {"known amount", claim_terms(Strategy::KnownAmount{0.025}).build(), response(std::nullopt), 0.025 * scale},
      {"known fixing", with_fixing, response(0.05), (0.03 + 0.001) * tau * scale},
      {"simulated forward", floating_terms(Strategy::FloatingRate{0.001, kAct360}).build(), response(0.04),
       (0.04 + 0.001) * tau * scale},
      {"missing forward counts as zero", floating_terms(Strategy::FloatingRate{0.001, kAct360}).build(),
       response(std::nullopt), 0.001 * tau * scale},
      {"straddling compounded period", straddling, response(0.04), (straddling_rate + 0.001) * tau * scale},
      {"no accrual dates accrue nothing", claim_terms(Strategy::FloatingRate{0.001, kAct360}).build(), response(0.04),
       0.0},
      // Cap 4 %, floor 1 %, spread 0.5 %: a forward of 6 % pays the cap, -2 % the floor.
      {"capped coupon pays the cap", floating_terms(Strategy::OptionEmbeddedRate{collar(0.01, 0.04, 0.005), 0.005,
                                                                                 kAct360})
                                         .build(),
       response(0.06), 0.04 * tau * scale},
      {"floored coupon pays the floor", floating_terms(Strategy::OptionEmbeddedRate{collar(0.01, 0.04, 0.005), 0.005,
                                                                                    kAct360})
                                            .build(),
       response(-0.02), 0.01 * tau * scale},
      {"collar inside its bounds", floating_terms(Strategy::OptionEmbeddedRate{collar(0.01, 0.04, 0.005), 0.005,
                                                                               kAct360})
                                       .build(),
       response(0.02), 0.025 * tau * scale},
      {"index payoff", claim_terms(Strategy::IndexPayoff{spot_call, kEnd}).with_market_index(kEuribor).build(),
       spot_response, 10.0 * scale},
      {"path dependent", claim_terms(Strategy::PathDependent{PayoffOps::underlying(), {kEnd}}).build(), spot_response,
       7.0 * scale},
      {"nested", claim_terms(Strategy::Nested{std::make_shared<const ContingentClaim>(
                                 claim_terms(Strategy::KnownAmount{0.5}).with_notional(2.0).build())})
                     .build(),
       response(std::nullopt), 0.5 * 2.0 * 0.9 * 1.1 * scale},
      {"no discount or FX answer", claim_terms(Strategy::KnownAmount{0.025}).build(),
       response(std::nullopt, std::nullopt, std::nullopt), 0.025 * 1e6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The tolerance is relative for large values but never below 1e-9, which the row expecting
    // zero needs.
    EXPECT_NEAR(c.claim.evaluate(c.answer).value(), c.expected, 1e-9 * std::max(1.0, std::abs(c.expected)));
  }
}

TEST(ContingentClaim, PayingSideIsTheExactNegation) {
  // Both sides take a turn as the reference, and the values are compared for equality, without a
  // tolerance: changing the side may alter the sign but no digit of the amount.
  for (const Side side : {Side::LongReceive, Side::PayShort}) {
    const ContingentClaim claim = floating_terms(Strategy::FloatingRate{0.001, kAct360}).with_side(side).build();
    const double value = claim.evaluate(response(0.0371)).value();
    const ContingentClaim other =
        floating_terms(Strategy::FloatingRate{0.001, kAct360})
            .with_side(side == Side::PayShort ? Side::LongReceive : Side::PayShort)
            .build();
    EXPECT_EQ(value, -other.evaluate(response(0.0371)).value());
  }
}

TEST(ContingentClaim, ValueCarriesTheDerivativeToTheSimulatedRate) {
  // Recording starts before the response is built, so that its rates and the steps computed from
  // them belong to the recorded calculation.
  Tape::start_recording();
  const ContingentClaim claim = floating_terms(Strategy::FloatingRate{0.001, kAct360}).build();
  const SimulationResponse<Dual> answer = response(0.04);
  const Dual value = claim.evaluate(answer);
  value.backward_to_mark();
  // The value is linear in the forward, so its derivative is the accrual fraction times the scale:
  // 91/360 * 990000 = 250250. The spread has no effect on it.
  EXPECT_NEAR(v_part(answer.forward_rate->adjoint()), 91.0 / 360.0 * 0.9 * 1.1 * 1e6, 1e-6);
  // The discount is a plain factor of the value, so the derivative is the value divided by 0.9.
  EXPECT_NEAR(v_part(answer.discount->adjoint()), value.value() / 0.9, 1e-6);
  // The tape is used through static calls and outlives this test. Stopping and rewinding must come
  // after the adjoints have been read, and keeps this recording out of later tests.
  Tape::stop_recording();
  Tape::rewind_to_init();
}

// Stands in for a script with n empty requests. Its result is the payment number plus the spots it
// is given, so a test can tell from the total which payment and which responses were passed in.
class FakeScript final : public ScriptedClaimSource {
 public:
  explicit FakeScript(std::size_t n) : requests_(n) {}
  const std::vector<SimulationRequest>& requests() const override { return requests_; }
  Dual evaluate(std::size_t payment, Date, std::span<const SimulationResponse<Dual>> responses) const override {
    double total = static_cast<double>(payment);
    for (const auto& r : responses) total += r.spot ? r.spot->value() : 0.0;
    return Dual(total);
  }

 private:
  std::vector<SimulationRequest> requests_;
};

TEST(ContingentClaim, EvaluateDualfwdReadsTheClaimsOwnBlockOfResponses) {
  const ContingentClaim unindexed = claim_terms(Strategy::KnownAmount{1.0}).build();
  const std::vector<SimulationResponse<Dual>> two(2, response(std::nullopt));
  expect_cv_error([&] { (void)unindexed.evaluate_dualfwd(kPay, two); }, CvErrorKind::Evaluation,
                  "Evaluation error: contingent claim 'T1' has not been indexed");

  ContingentClaim known = unindexed;
  // Offsets count from 0, so 2 points just past a row of two responses and 1, used next, is the
  // last usable one.
  known.set_request_offset(2);
  expect_cv_error([&] { (void)known.evaluate_dualfwd(kPay, two); }, CvErrorKind::Evaluation,
                  "Evaluation error: missing response 2 for contingent claim 'T1'");
  known.set_request_offset(1);
  EXPECT_NEAR(known.evaluate_dualfwd(kPay, two).value(), 0.9 * 1.1 * 1e6, 1e-6);

  // The script has two requests and the claim pays its payment number 1, so the claim needs three
  // responses in a row: its own and two for the script.
  ContingentClaim scripted =
      claim_terms(Strategy::Scripted{ScriptedClaimPayment{std::make_shared<FakeScript>(2), 1}}).build();
  // One response cannot hold the answers to the script's requests as well, so evaluate refuses.
  expect_cv_error([&] { (void)scripted.evaluate(response(std::nullopt)); }, CvErrorKind::NotImplemented,
                  "Not implemented: scripted claims require scenario-row DualFwd evaluation");
  // Own answer at 1, script answers at 2 and 3.
  std::vector<SimulationResponse<Dual>> block(4, response(std::nullopt));
  block[1].discount = Dual(0.5);
  block[2].spot = Dual(10.0);
  block[3].spot = Dual(20.0);
  // Lies before the claim's block; if it were read, the total would be off by 1000.
  block[0].spot = Dual(1000.0);
  scripted.set_request_offset(1);
  // Payment number 1 plus spots 10 and 20 gives 31. The discount of 0.5 comes from the claim's own
  // answer, not from the script's, which carry 0.9, and the result is 17050000.
  EXPECT_NEAR(scripted.evaluate_dualfwd(kPay, block).value(), (1.0 + 30.0) * 0.5 * 1.1 * 1e6, 1e-6);
  // From offset 2 the block would need responses 2, 3 and 4, but the row ends at 3. A partly
  // filled block is an error, not a sum over what is there.
  scripted.set_request_offset(2);
  expect_cv_error([&] { (void)scripted.evaluate_dualfwd(kPay, block); }, CvErrorKind::Evaluation,
                  "Evaluation error: incomplete scripted response block for contingent claim 'T1'");
}

}  // namespace
}  // namespace corvane
