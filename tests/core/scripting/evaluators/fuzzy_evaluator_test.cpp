#include "scripting/evaluators/fuzzy_evaluator.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "ad/tape_scopes.hpp"
#include "support/script_support.hpp"
#include "utils/cv_error.hpp"

namespace corvane {
namespace {

const Date kFuzzyDate(2025, 6, 30);

struct FuzzyRun {
  std::map<std::string, Value> values;
  std::optional<Dual> captured;
  std::vector<RecordedPayment> recorded;
};

// One event run smoothed on spots s (index 0) and k (index 1); payments are worth their
// amount (unit discount factor and numeraire).
FuzzyRun run_fuzzy(const std::string& script, double s, double k, std::optional<std::size_t> target = std::nullopt) {
  const CompiledScript c = compile_script({{kFuzzyDate, "s = Spot(\"S\"); k = Spot(\"K\"); " + script}});
  std::vector<SimulationData> scenario = flat_script_scenario(c, {.discount = 1.0});
  scenario[0].spots = {Dual::constant(s), Dual::constant(k)};
  FuzzyEvaluator evaluator(c.names.size(), c.level_sizes);
  evaluator.set_scenario(&scenario);
  evaluator.set_payment_target(target);
  evaluator.set_payment_recording(true);
  FuzzyRun run{evaluator.visit_events(c.events, c.names), evaluator.captured_payment(), evaluator.recorded_payments()};
  return run;
}

std::string fuzzy_failure(const std::string& script, double s = 100.0, double k = 100.5) {
  return script_failure_text([&] { (void)run_fuzzy(script, s, k); });
}

}  // namespace

TEST(FuzzyEvaluator, BlendsTheBranchesOfAnUncertainIf) {
  const std::string payoff = "x = 5; if s > k { x = s - k; } else { x = 0; }";
  // Width 2% of 100.5: the difference -0.5 sits inside the ramp.
  const double p = (-0.5 + 1.005) / 2.01;
  EXPECT_NEAR(run_fuzzy(payoff, 100.0, 100.5).values.at("x").as_number().value(), p * -0.5, 1e-12);
  // Beyond the half-width only the then-statements run.
  EXPECT_DOUBLE_EQ(run_fuzzy(payoff, 110.0, 100.0).values.at("x").as_number().value(), 10.0);
  // A tent: 1 at equality, 0 at half the width.
  const std::string tent = "x = 0; if s == k { x = 1; } else { x = 2; }";
  EXPECT_DOUBLE_EQ(run_fuzzy(tent, 100.0, 100.0).values.at("x").as_number().value(), 1.0);
  EXPECT_DOUBLE_EQ(run_fuzzy(tent, 100.0, 99.0).values.at("x").as_number().value(), 2.0);
  EXPECT_NEAR(run_fuzzy("x = 0; if s != k { x = 1; }", 100.0, 99.5).values.at("x").as_number().value(), 0.5, 1e-12);
  // Both operands 0: the floor width of 1e-8.
  EXPECT_NEAR(run_fuzzy("x = 0; if s > k { x = 1; }", 2.5e-9, 0.0).values.at("x").as_number().value(), 0.75, 1e-9);
}

// A comparison of numbers the same on every path is decided as written, alone or beside a
// smoothed one, so a count of periods comes out whole and > differs from >=.
TEST(FuzzyEvaluator, DecidesExactlyTheComparisonsThePathDoesNotReach) {
  // The smoothed s > k at 100 against 100.5, as above.
  const double p = (-0.5 + 1.005) / 2.01;
  const struct {
    std::string_view script;
    double x;
  } cases[] = {
      {"x = 0; for i in range(1, 10) { if i >= 5 { x = x + 1; } }", 6.0},
      {"x = 0; for i in range(1, 10) { if i > 5 { x = x + 1; } }", 5.0},
      {"x = 0; for i in range(1, 10) { if i <= 5 { x = x + 1; } }", 5.0},
      {"x = 0; for i in range(1, 10) { if i == 5 { x = x + 1; } }", 1.0},
      {"x = 0; for i in range(1, 10) { if i != 5 { x = x + 1; } }", 9.0},
      {"x = 0; n = 1000000; if n > 995000 { x = 1; }", 1.0},
      {"x = 0; if 0.04 >= 0.0401 { x = 1; }", 0.0},
      // One branch runs, so it may append to an array, which no blend could.
      {"a = []; for i in range(1, 4) { if i > 2 { a.append(i); } } x = a.mean();", 3.5},
      {"x = 0; if s > k and 2 >= 2 { x = 1; }", p},
      {"x = 0; if s > k and 2 > 2 { x = 1; }", 0.0},
      {"x = 0; if 1 < 2 or s > k { x = 1; }", 1.0},
      {"x = 0; if 2 < 1 or s > k { x = 1; }", p},
      {"x = 0; if s > k { if 1 >= 1 { x = 1; } }", p},
      {"x = 0; for i in range(1, 2) { if i >= 2 { if s > k { x = 1; } } }", p},
      {"y = 0; for i in range(1, 2) { if i >= 2 { y = s; } } x = 0; if y > k { x = 1; }", p},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    EXPECT_NEAR(run_fuzzy(std::string(c.script), 100.0, 100.5).values.at("x").as_number().value(), c.x, 1e-12);
  }
}

// A number that sits exactly on a comparison's threshold on some paths (a count, a constant
// set in a branch, a capped value) is decided there as written: >=, <= and == hold at the tie,
// > and < do not. A blended count is read as the count it is nearer, through a ramp halfway
// between its points; a capped value ramps below its cap over half the centred width.
TEST(FuzzyEvaluator, DecidesATieAsWrittenAndRampsOffThePoints) {
  const std::string certain_count = "n = 0; if s > 1 { n = n + 1; } x = 0; ";
  // Blended by p = 0.2512 (s > k at 100 against 100.5), the count is 0.2512, nearer 0.
  const std::string blended_count = "n = 0; if s > k { n = n + 1; } x = 0; ";
  const struct {
    std::string script;
    double x;
  } cases[] = {
      {certain_count + "if n >= 1 { x = 1; }", 1.0},
      {certain_count + "if n > 1 { x = 1; }", 0.0},
      {certain_count + "if n <= 1 { x = 1; }", 1.0},
      {certain_count + "if n < 1 { x = 1; }", 0.0},
      {certain_count + "if n == 1 { x = 1; }", 1.0},
      {certain_count + "if n != 1 { x = 1; }", 0.0},
      {certain_count + "if n > 0.99 { x = 1; }", 1.0},
      {"a = min(s, 100); x = 0; if a >= 100 { x = 1; }", 1.0},
      {"a = min(s, 100); x = 0; if a > 100 { x = 1; }", 0.0},
      {"a = max(s, 100); x = 0; if a <= 100 { x = 1; }", 1.0},
      {"a = max(s, 100); x = 0; if a < 100 { x = 1; }", 0.0},
      {blended_count + "if n >= 1 { x = 1; }", 0.0},
      {blended_count + "if n < 1 { x = 1; }", 1.0},
      {blended_count + "if n == 0 { x = 1; }", 1.0},
      {blended_count + "if n == 1 { x = 1; }", 0.0},
      // 100 below a cap of 100.5: half a unit into the ramp of half the width 2.01 below it.
      {"a = min(s, 100.5); x = 0; if a >= 100.5 { x = 1; }", (1.005 - 0.5) / 1.005},
      {"a = min(s, 100.5); x = 0; if a > 100.5 { x = 1; }", 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    EXPECT_NEAR(run_fuzzy(c.script, 100.0, 100.5).values.at("x").as_number().value(), c.x, 1e-12);
  }
  // Blended halfway, the count sits in the middle of the ramp between 0 and 1; wherever it
  // is blended, n >= 1 reads it as n >= 0.5 does.
  EXPECT_NEAR(run_fuzzy(blended_count + "if n >= 1 { x = 1; }", 100.0, 100.0).values.at("x").as_number().value(), 0.5,
              1e-12);
  const std::string written_halfway = "n = 0; if s > k { n = n + 1; } x = 0; if n >= 0.5 { x = 1; }";
  for (const double s : {99.9, 99.99, 100.0, 100.004, 100.1}) {
    SCOPED_TRACE(s);
    EXPECT_NEAR(run_fuzzy(blended_count + "if n >= 1 { x = 1; }", s, 100.0).values.at("x").as_number().value(),
                run_fuzzy(written_halfway, s, 100.0).values.at("x").as_number().value(), 1e-12);
  }
}

TEST(FuzzyEvaluator, RampAndTentAreConstantsAtAndBeyondTheirEnds) {
  Tape::start_recording();
  const Dual x(0.25);
  EXPECT_DOUBLE_EQ(FuzzyEvaluator::ramp(x, -0.75, 0.25).value(), 1.0);
  EXPECT_FALSE(FuzzyEvaluator::ramp(x, -0.75, 0.25).has_node());
  EXPECT_FALSE(FuzzyEvaluator::ramp(x, 0.25, 1.0).has_node());
  EXPECT_DOUBLE_EQ(FuzzyEvaluator::ramp(x, 0.0, 1.0).value(), 0.25);
  EXPECT_TRUE(FuzzyEvaluator::ramp(x, 0.0, 1.0).has_node());
  EXPECT_DOUBLE_EQ(FuzzyEvaluator::tent(x, 0.5, 1.0).value(), 0.75);
  EXPECT_DOUBLE_EQ(FuzzyEvaluator::tent(Dual(-0.25), 0.5, 1.0).value(), 0.5);
  EXPECT_FALSE(FuzzyEvaluator::tent(x, 0.5, 0.25).has_node());
  Tape::stop_recording();
}

TEST(FuzzyEvaluator, CallSpreadAndButterflyAreConstantOutsideTheirRamp) {
  Tape::start_recording();
  const Dual x(0.25);
  EXPECT_DOUBLE_EQ(FuzzyEvaluator::c_spr(x, 1.0).value(), 0.75);
  EXPECT_DOUBLE_EQ(FuzzyEvaluator::bfly(x, 1.0).value(), 0.5);
  EXPECT_FALSE(FuzzyEvaluator::c_spr(Dual(2.0), 1.0).has_node());
  EXPECT_FALSE(FuzzyEvaluator::bfly(Dual(-2.0), 1.0).has_node());
  const std::size_t before = Tape::size();
  const Dual ramp = FuzzyEvaluator::c_spr(x, 1.0);
  EXPECT_EQ(Tape::size(), before + 1);
  Tape::set_mark();
  ramp.backward_to_mark();
  Tape::propagate_mark_to_start();
  EXPECT_DOUBLE_EQ(v_part(x.adjoint()), 1.0);
  Tape::stop_recording();
}

TEST(FuzzyEvaluator, PaymentsInABranchAreWeightedByItsProbability) {
  // p = 0.4 for 99.8 against 100, p = 0.25 for 99.5 against 100: the inner then-branch
  // lies in the outer else-branch, so its payment carries 0.6 x 0.25.
  const std::string script =
      "x = 0; a = 0.998 * s; b = 0.995 * s; if a > k { x = 1; } else { if b > k { pays 100; } }";
  const FuzzyRun run = run_fuzzy(script, 100.0, 100.0, 0);
  ASSERT_TRUE(run.captured);
  EXPECT_NEAR(run.captured->value(), 15.0, 1e-9);
  ASSERT_EQ(run.recorded.size(), 1u);
  EXPECT_NEAR(run.recorded[0].amount, 15.0, 1e-9);
}

TEST(FuzzyEvaluator, OpenCasesAreEvaluationErrorsNamingTheCulprit) {
  const struct {
    std::string_view script;
    std::string_view error;
  } cases[] = {
      {"x = \"a\"; if s > k { x = 1; }", "smoothed if: variable x holds a text, not a number"},
      {"x = [1]; if s > k { x = 1; }", "smoothed if: variable x holds an array, not a number"},
      {"x = 1; if s > k { x = 1 != 2; }", "smoothed if: variable x holds a truth value, not a number"},
      {"x = true;", "assignment to x received a smoothed truth value, which only if, and, or and not take"},
      {"if s > k { y = 1; }", "smoothed if: variable y is given a number in one branch only"},
      {"if s > k { } else { y = 1; }", "smoothed if: variable y is given a number in one branch only"},
      {"b = 1 != 2; if b { }", "if condition expects a smoothed truth value, got a truth value"},
      {"if s { }", "if condition expects a smoothed truth value, got a number"},
      {"if s > k { } y = s < k;", "Node not implemented"},
      {"if s > k { } y = [\"a\"].mean();", "statistic of empty array"},
      {"if \"a\" > s { }", "comparison left side produced no numeric value"},
      {"if s > \"a\" { }", "comparison right side produced no numeric value"},
      {"if s > k { } y = \"a\" == 0;", "comparison produced no numeric value"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    const std::string failure = fuzzy_failure(std::string(c.script));
    EXPECT_NE(failure.find(c.error), std::string::npos) << failure;
  }
}

// Both branches of an uncertain if run, so an index in either is checked as plainly.
TEST(FuzzyEvaluator, AnIndexInABlendedBranchNamesNoElementBelowZero) {
  EXPECT_EQ(fuzzy_failure("a = [1, 2]; x = 0; if s > k { x = 1; } else { x = a[-1]; }"),
            "evaluating script event 0 dated 2025-06-30: Evaluation error: Array index -1 is out of bounds for 2 elements");
}

TEST(FuzzyEvaluator, AVariableFirstSetInBothBranchesIsBlended) {
  const FuzzyRun run = run_fuzzy("if s > k { y = 1; } else { y = 3; } if s > 1000 { z = 1; }", 100.0, 100.0);
  EXPECT_NEAR(run.values.at("y").as_number().value(), 2.0, 1e-12);
  EXPECT_EQ(run.values.at("z").kind(), Value::Kind::Empty);
}

TEST(FuzzyEvaluator, SmoothedDigitalHasFiniteNonZeroSensitivity) {
  // Handed back empty, unmarked and not recording, for the tests that follow on this thread.
  const FreshTape tape(true);
  const CompiledScript c = compile_script({{kFuzzyDate, "s = Spot(\"S\"); v = 0; if s > 100 { v = 10; }"}});
  SimulationData data;
  data.spots = {Dual(100.4)};
  const std::vector<SimulationData> scenario{data};
  Tape::set_mark();
  FuzzyEvaluator evaluator(c.names.size(), c.level_sizes);
  evaluator.set_scenario(&scenario);
  const auto values = evaluator.visit_events(c.events, c.names);
  values.at("v").as_number().backward_to_mark();
  Tape::propagate_mark_to_start();
  const double delta = v_part(scenario[0].spots[0].adjoint());
  // 10 over a ramp 2% of 100.4 wide.
  EXPECT_NEAR(delta, 10.0 / (0.02 * 100.4), 1e-9);
}

}  // namespace corvane
