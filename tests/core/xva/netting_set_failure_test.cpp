/*
 * Runs a small XVA engine on two netting sets, A and B, and checks which set, trade and message
 * the resulting NettingSetFailure carries. The helpers build a SOFR market and floating coupons;
 * failure_of_run feeds the sets to the engine and turns the exception into a FailedRun, which the
 * table in the last test compares field by field. Market and model cover SOFR alone, so a forward
 * claim on TermSOFR3m is refused.
 */
#include "xva/netting_set_failure.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/example_market_inputs.hpp"
#include "support/sofr_csa_netting_set.hpp"
#include "xva/engine/xva_engine.hpp"
#include "xva/make_contingent_claim.hpp"

namespace corvane {
namespace {


const MarketIndex kFailingRunSofr{MarketIndexKind::SOFR};
const MarketIndex kFailingRunTermSofr{MarketIndexKind::TermSOFR3m};

const PricingContext& failing_run_market() {
  // A function-local static, so the context is built on the first call and the returned reference
  // stays valid for later calls.
  static const PricingContext context = testing::ExampleMarketInputs({.curves = {kFailingRunSofr}}).context();
  return context;
}

// A floating coupon of trade `trade` on `index`, fixing at `start`.
ContingentClaim failing_run_coupon(const std::string& trade, const MarketIndex& index, Date start, Date end) {
  return MakeContingentClaim()
      .with_trade_id(trade)
      .with_leg_id(0)
      .with_payment_date(end)
      .with_currency(Currency::USD)
      .with_notional(1e6)
      .with_side(Side::LongReceive)
      .with_evaluation_strategy(ClaimEvaluationStrategy::FloatingRate{0.0, DayCounter::Actual360})
      .with_market_index(index)
      .with_fixing_date(start)
      .with_accrual_start(start)
      .with_accrual_end(end)
      .build();
}

// What a test keeps of a NettingSetFailure once the catch block has ended. trade_id is empty when
// the failure belongs to the set as a whole, as with bad CSA terms.
struct FailedRun {
  std::string text;
  std::string netting_set;
  std::optional<std::string> trade_id;
};

FailedRun failure_of_run(NettingSets sets) {
  XvaEngineConfig config;
  // SOFR gets the one model here; adding a TermSOFR3m model would take away the failure that the
  // not_simulated cases wait for.
  config.model_configs.push_back(
      {kFailingRunSofr, 0.03, GaussianParameterSource::fixed(GaussianRateModelParameters{0.01}), std::nullopt});
  config.n_paths = 4;
  config.seed = 7;
  config.frequency = Frequency::Quarterly;
  try {
    XvaEngine engine = XvaEngine::create(failing_run_market(), config);
    (void)engine.run(sets);
  } catch (const NettingSetFailure& failure) {
    return {failure.text(), failure.netting_set(), failure.trade_id()};
  }
  // Reached when the run ends without throwing; another exception type is not caught here and
  // fails the test by itself. The empty FailedRun then also differs from the expected text and set
  // name.
  ADD_FAILURE() << "no NettingSetFailure";
  return {};
}

TEST(NettingSetFailure, KeepsTheErrorsKindAndText) {
  // The error is built without its kind in the message, and text() is expected to put "Not found
  // error: " in front.
  const NettingSetFailure failure(CvError::not_found("Discount curve not found for index SOFR"), "BOOK-1", "SWP-7Y");
  EXPECT_EQ(failure.kind(), CvErrorKind::NotFound);
  EXPECT_EQ(failure.text(), "Not found error: Discount curve not found for index SOFR");
  EXPECT_EQ(failure.netting_set(), "BOOK-1");
  EXPECT_EQ(failure.trade_id(), std::optional<std::string>("SWP-7Y"));
}

TEST(NettingSetFailure, AnXvaRunNamesTheSetAndTheFirstTradeItFailedOn) {
  const Date today = failing_run_market().evaluation_date();
  // Coupons from later to after fix three months ahead, so they need no past fixing; the case of
  // the missing fixing starts ten days before today instead.
  const Date later = today + Period(3, TimeUnit::Months);
  const Date after = today + Period(6, TimeUnit::Months);
  // A gets the default CSA terms in all cases; b_csa lets a case spoil B's alone.
  const auto sets_of = [](std::vector<ContingentClaim> a, std::vector<ContingentClaim> b, CsaTerms b_csa = testing::sofr_csa()) {
    NettingSets sets;
    sets.emplace("A", NettingSet::with_csa_terms(std::move(a), testing::sofr_csa()));
    sets.emplace("B", NettingSet::with_csa_terms(std::move(b), std::move(b_csa)));
    return sets;
  };
  const std::string not_simulated = "Not found error: Forward index " + kFailingRunTermSofr.to_string() +
                                    " of a claim is not simulated in the XVA engine; bootstrap TermSOFR3m in the "
                                    "context and add an LgmModelConfig for TermSOFR3m with `driver` SOFR, the USD "
                                    "rate factor";
  // In the third case both claims of B are on TermSOFR3m, and the failure must name TERM-1, the
  // earlier one in the vector.
  const struct {
    const char* name;
    NettingSets sets;
    FailedRun expected;
  } cases[] = {
      {"a set's CSA terms",
       sets_of({failing_run_coupon("SWP-1", kFailingRunSofr, later, after)}, {failing_run_coupon("SWP-2", kFailingRunSofr, later, after)},
               testing::sofr_csa(0.02, 1.0)),
       {"Invalid value error: CSA recovery must be finite and in [0, 1), got 1", "B", std::nullopt}},
      {"a fixing the store lacks",
       sets_of({failing_run_coupon("SWP-1", kFailingRunSofr, later, after)},
               {failing_run_coupon("SWP-2", kFailingRunSofr, later, after), failing_run_coupon("TERM-1", kFailingRunTermSofr, today - 10, later)}),
       // Named as evaluate names the coupon, with the date of the fixing it needs.
       {"Not found error: Floating coupon on TermSOFR3m from " + (today - 10).to_string() + " to " +
            later.to_string() + " fixed on " + (today - 10).to_string() + ", before the evaluation date " +
            today.to_string() + ", and the fixing store holds no TermSOFR3m fixing for that date: add it to the "
            "fixing store",
        "B", "TERM-1"}},
      {"an index the run does not simulate",
       sets_of({failing_run_coupon("SWP-1", kFailingRunSofr, later, after)},
               {failing_run_coupon("TERM-1", kFailingRunTermSofr, later, after), failing_run_coupon("TERM-2", kFailingRunTermSofr, later, after)}),
       {not_simulated, "B", "TERM-1"}},
      // Sets are run by name: the claim that first asks for the market is in A.
      {"the first claim asking for it",
       sets_of({failing_run_coupon("SWP-1", kFailingRunSofr, later, after), failing_run_coupon("TERM-A", kFailingRunTermSofr, later, after)},
               {failing_run_coupon("TERM-B", kFailingRunTermSofr, later, after)}),
       {not_simulated, "A", "TERM-A"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const FailedRun failed = failure_of_run(c.sets);
    EXPECT_EQ(failed.text, c.expected.text);
    EXPECT_EQ(failed.netting_set, c.expected.netting_set);
    EXPECT_EQ(failed.trade_id, c.expected.trade_id);
  }
}

}  // namespace
}  // namespace corvane
