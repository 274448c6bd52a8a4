/*
 * Checks that one payment of a script can be valued alone, by its index and a cut-off date, and
 * that failures name the payment or the event they come from. Each script is built into a shared
 * engine, whose request count sizes the list of market responses handed to the payoff. Each
 * response is a constant, so the expected amounts can be worked by hand.
 */
#include "scripting/product/scripted_payoff.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "scripting/runtime/script_engine.hpp"
#include "support/expect_cv_error.hpp"
#include "support/script_support.hpp"

namespace corvane {
namespace {

const Date kPayoffToday(2025, 1, 15);

// Building the engine indexes the events, so a script with unusable dates already throws here,
// before any payoff exists.
std::shared_ptr<const ScriptEngine> shared_engine(const std::vector<CodedEvent>& coded) {
  return std::make_shared<const ScriptEngine>(script_engine_of(coded, kPayoffToday));
}

// Each response carries a discount, an fx rate and a spot, so it answers any of these kinds at any
// position. No forward rate is set: a script that reads RateIndex would need its own responses.
std::vector<SimulationResponse<Dual>> answers(std::size_t count, double spot) {
  SimulationResponse<Dual> r;
  r.discount = Dual::constant(0.9);
  r.fx = Dual::constant(1.0);
  r.spot = Dual::constant(spot);
  return std::vector<SimulationResponse<Dual>>(count, r);
}

}  // namespace

TEST(ScriptedPayoff, EvaluatesOnePaymentBeforeDiscounting) {
  const auto engine = shared_engine({{Date(2026, 1, 15), "s = Spot(\"STOCK1\"); pays s; pays 2 * s on \"2027-01-15\";"}});
  const auto responses = answers(engine->requests().size(), 50.0);
  const struct {
    std::size_t payment;
    // The cut-off: a payment counts only if it is paid after this date. Payment 1 still counts on
    // 2026-12-31, although its event has passed, because it is paid on 2027-01-15.
    Date date;
    double amount;
  } cases[] = {
      {0, kPayoffToday, 50.0},
      {1, kPayoffToday, 100.0},
      {2, kPayoffToday, 0.0},           // no such payment
      {0, Date(2026, 1, 15), 0.0},      // paid on the cut-off date
      {1, Date(2026, 12, 31), 100.0},   // paid after it
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.payment);
    // The 0.9 discount in the responses leaves the amount alone: payment 0 gives 50, not 45.
    const Dual amount = ScriptedPayoff(engine, c.payment).evaluate(c.date, responses);
    EXPECT_DOUBLE_EQ(amount.value(), c.amount);
  }
}

TEST(ScriptedPayoff, SmoothsAnIfAsTheEngineDoes) {
  const auto engine = shared_engine({{Date(2026, 1, 15), "s = Spot(\"STOCK1\"); if s > 100 { pays 10; }"}});
  ASSERT_EQ(engine->max_if_depth(), 1u);
  // 100.5 against 100: half-width 1.005, so the branch weighs (0.5 + 1.005) / 2.01.
  const Dual amount = ScriptedPayoff(engine, 0).evaluate(kPayoffToday, answers(engine->requests().size(), 100.5));
  // About 7.49; an unsmoothed comparison would pay the full 10.
  EXPECT_NEAR(amount.value(), 10.0 * (0.5 + 1.005) / 2.01, 1e-12);
}

TEST(ScriptedPayoff, AMissingResponseIsReportedWithThePaymentAndDate) {
  // The script reads no market itself, but its payment needs a discount factor, so the empty list
  // already fails at position 0.
  const auto engine = shared_engine({{Date(2026, 1, 15), "pays 1;"}});
  expect_cv_error([&] { (void)ScriptedPayoff(engine, 0).evaluate(kPayoffToday, {}); }, CvErrorKind::Context,
                  "evaluating scripted payment 0 on 2025-01-15: Not found error: missing discount response 0 for event 0");
}

// Claims read a script through the engine evaluate_script runs, so a script whose dates its
// events cannot see is refused alike on both roads, before any claim is made of it.
TEST(ScriptedPayoff, AScriptReadingDatesItsEventsCannotSeeMakesNoEngine) {
  const struct {
    std::string_view code;
    std::string_view message;
  } cases[] = {
      {"pays 100 on \"2025-06-15\";",
       "payment on 2025-06-15 precedes its event dated 2026-01-15: a payment is made on or after the date of the "
       "event that makes it"},
      {"f = RateIndex(\"SOFR\", \"2024-10-15\", \"2026-04-15\"); pays f;",
       "RateIndex(\"SOFR\", \"2024-10-15\", \"2026-04-15\") starts before the evaluation date 2025-01-15, where the "
       "simulated curves begin"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    // The throw must come from building the engine, so no response or payoff is involved.
    expect_cv_error([&] { (void)shared_engine({{Date(2026, 1, 15), std::string(c.code)}}); }, CvErrorKind::Context,
                    "indexing script event dated 2026-01-15: Invalid value error: " + std::string(c.message));
  }
}

}  // namespace corvane
