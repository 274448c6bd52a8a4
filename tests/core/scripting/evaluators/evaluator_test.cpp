#include "scripting/evaluators/evaluator.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "scripting/evaluators/fuzzy_evaluator.hpp"
#include "scripting/passes/program_compiler.hpp"
#include "support/expect_cv_error.hpp"
#include "support/script_support.hpp"
#include "utils/cv_error.hpp"

namespace corvane {
namespace {

const Date kEventDate(2025, 6, 30);

// Runs one event's script plainly on the given market data.
std::map<std::string, Value> run_plain(const std::string& script, SimulationData data = {},
                                       const EvaluationLimits& limits = {}) {
  const CompiledScript c = compile_script({{kEventDate, script}});
  const std::vector<SimulationData> scenario{data};
  SingleScenarioEvaluator evaluator(c.names.size());
  evaluator.set_limits(limits);
  evaluator.set_scenario(&scenario);
  return evaluator.visit_events(c.events, c.names);
}

double number_of(const std::map<std::string, Value>& values, const std::string& name) {
  return values.at(name).as_number().value();
}

// The text of the failure of a script run plainly; empty when it runs.
std::string plain_failure(const std::string& script, SimulationData data = {}, const EvaluationLimits& limits = {}) {
  return script_failure_text([&] { (void)run_plain(script, std::move(data), limits); });
}

// Hands `check` each evaluator the engine may run on the script's one event, fresh (walked
// plainly, plainly as flat programs, smoothed as flat programs), with the action that runs
// the event on it and returns the variables.
template <class Check>
void on_every_evaluator(const std::string& script, const Check& check) {
  const CompiledScript compiled = compile_script({{kEventDate, script}});
  const ProgrammedScript programmed = programmed_script(compiled);
  const std::vector<SimulationData> scenario(1);
  SingleScenarioEvaluator walked(compiled.names.size());
  SingleScenarioEvaluator flat(compiled.names.size());
  flat.set_programs(&programmed.programs);
  FuzzyEvaluator smoothed(compiled.names.size(), compiled.level_sizes);
  smoothed.set_programs(&programmed.programs);
  for (ScriptEvaluator* evaluator : {static_cast<ScriptEvaluator*>(&walked), static_cast<ScriptEvaluator*>(&flat),
                                     static_cast<ScriptEvaluator*>(&smoothed)}) {
    evaluator->set_scenario(&scenario);
    const EventStream& events = evaluator == &walked ? compiled.events : programmed.events;
    check(*evaluator, [&] { return evaluator->visit_events(events, compiled.names); });
  }
}

}  // namespace

TEST(SingleScenarioEvaluator, ComputesEachOperator) {
  const struct {
    std::string_view script;
    double x;
  } cases[] = {
      {"x = 1 + 2 * 3 - 4 / 8;", 6.5},
      {"x = 2 ** 10;", 1024.0},
      {"x = pow(9, 0.5) + exp(0) + ln(1);", 4.0},
      {"x = -(3);", -3.0},
      {"x = min(3, 1, 2);", 1.0},
      {"x = max(1, 3, 2);", 3.0},
      {"x = min(5, 4, 3, 2, 1);", 1.0},
      {"x = fif(0, 1, 0, 0.1);", 0.5},
      {"x = fif(0.05, 1, 0, 0.1);", 1.0},
      {"x = fif(-0.05, 1, 0, 0.1);", 0.0},
      {"x = [1, 2, \"a\", 3].mean();", 2.0},
      {"x = [1, 3].std();", 1.0},
      {"a = [10, 20, 30]; x = a[1.5];", 30.0},
      {"a = [10, 20, 30, 40]; x = a[2.5];", 40.0},
      {"a = [10, 20, 30]; x = a[2.4];", 30.0},
      {"a = [10, 20, 30]; x = a[-0.4];", 10.0},
      {"x = 0; for i in range(1, 3) { x = x + i; }", 6.0},
      {"x = 7; for i in range(3, 1) { x = 0; }", 7.0},
      {"x = 0; if 0.1 + 0.2 == 0.3 { x = 1; }", 1.0},
      {"x = 0; if 1 > 1 { x = 1; } else { x = 2; }", 2.0},
      {"x = 0; if 1 >= 1 and 2 == 2 or false { x = 1; }", 1.0},
      {"x = cvg(\"2025-01-01\", \"2025-07-01\", \"Actual360\");", 181.0 / 360.0},
      {"x = 1; x += 2; x *= 3; x -= 1; x /= 4;", 2.0},
      {"a = []; a.append(1); a.append(2); x = a.mean();", 1.5},
      {"a.append(5); x = a[0];", 5.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    EXPECT_DOUBLE_EQ(number_of(run_plain(std::string(c.script)), "x"), c.x);
  }
  EXPECT_TRUE(std::isinf(number_of(run_plain("x = 1 / 0;"), "x")));
}

TEST(SingleScenarioEvaluator, FailuresNameTheirCulprit) {
  const struct {
    std::string_view script;
    std::string_view error;
  } cases[] = {
      {"x = y;", "Variable y not initialized"},
      {"x = \"a\" + 1;", "Add expects a number, got a text"},
      {"x = 1 * true;", "Mul expects a number, got a truth value"},
      {"x = 0; if 1 { x = 1; }", "if condition expects a truth value, got a number"},
      {"if true and 1 { }", "And expects a truth value, got a number"},
      {"a = [1]; x = a.append(2);", "assignment to x received no value"},
      {"x = [1].mean() + [\"a\"].mean();", "mean of empty array"},
      {"x = [\"a\"].std();", "std of empty array"},
      {"x = 3; x = x.mean();", "mean of empty array"},
      {"a = [1, 2, 3]; x = a[3];", "Array index 3 is out of bounds for 3 elements"},
      {"x = 1; x.append(2);", "Append on non-array"},
      {"if cvg(\"2025-01-01\", \"2025-07-01\", \"Actual360\") + 1 < 0 and 1 / 0 < \"a\" { }",
       "Inferior expects a number, got a text"},
      {"x = 1; if x > 0 or y > 0 { }", "Variable y not initialized"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    EXPECT_NE(plain_failure(std::string(c.script)).find(c.error), std::string::npos) << plain_failure(std::string(c.script));
  }
  EXPECT_EQ(plain_failure("x = y;"),
            "evaluating script event 0 dated 2025-06-30: Value not set error: Variable y not initialized");
}

// Untrusted scripts cannot make a path run without end or hold unbounded memory.
TEST(SingleScenarioEvaluator, ResourceLimitsAreEvaluationErrorsNamingTheLimit) {
  const struct {
    std::string_view script;
    std::string_view error;
  } cases[] = {
      {"x = range(0, 1000000000000);", "Evaluation error: range exceeds the limit of 1000000 elements"},
      {"x = range(0, 10 ** 300);", "Evaluation error: range exceeds the limit of 1000000 elements"},
      {"x = []; for i in range(0, 100) { x = [x]; }", "Evaluation error: array nesting exceeds the limit of 32 levels"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    const std::string failure = plain_failure(std::string(c.script));
    EXPECT_NE(failure.find(c.error), std::string::npos) << failure;
  }
  // The same limits, lowered so that reaching them is quick.
  const EvaluationLimits low{50'000, 10'000, 32, 1'000'000};
  const struct {
    std::string_view script;
    std::string_view error;
  } lowered[] = {
      {"a = [1]; for i in range(0, 100) { a.append(a); }",
       "Evaluation error: array elements on one path exceed the limit of 10000"},
      {"a = range(0, 99); for i in range(0, 999) { for j in a { } }",
       "Evaluation error: array elements on one path exceed the limit of 10000"},
      {"for i in range(0, 9999) { 1; 2; 3; 4; 5; 6; }", "Evaluation error: script operations on one path exceed the limit of 50000"},
  };
  for (const auto& c : lowered) {
    SCOPED_TRACE(c.script);
    const std::string failure = plain_failure(std::string(c.script), {}, low);
    EXPECT_NE(failure.find(c.error), std::string::npos) << failure;
  }
  EXPECT_DOUBLE_EQ(number_of(run_plain("r = range(10 ** 300, 10 ** 300); x = r.mean();"), "x"), 9223372036854775807.0);
}

// A for loop runs its body once per element, in order, over a snapshot of what it iterates:
// the loop variable holds each element in turn and keeps the last, what the body changes
// (the loop variable, the bounds, a named array) does not change the rounds, and the rounds,
// the elements of a range and those of a named array read count as work. Plainly, smoothed
// and as flat programs alike.
TEST(SingleScenarioEvaluator, ForLoopsRunTheirElementsInOrderAndCountEveryStep) {
  const struct {
    std::string_view script;
    std::vector<std::pair<std::string, double>> numbers;
    std::uint64_t work;
  } cases[] = {
      {"x = 0; for i in range(1, 4) { x = x + i; }", {{"x", 10.0}, {"i", 4.0}}, 31},
      {"payout = 0; for i in range(0, 99) { payout += 1; }", {{"payout", 100.0}}, 607},
      {"x = 0; for i in range(0, 3) { for j in range(i, 3) { x = x + 1; } }", {{"x", 10.0}, {"j", 3.0}}, 91},
      {"x = 7; i = 5; for i in range(3, 1) { x = 0; } y = i;", {{"x", 7.0}, {"y", 5.0}}, 11},
      {"x = 0; for i in range(4, 4) { x = x + i; }", {{"x", 4.0}}, 13},
      {"x = 0; for i in range(0.6, 2.4) { x = x + i; }", {{"x", 3.0}}, 19},
      {"x = 0; for i in range(1, 3) { i = i * 10; x = x + i; } y = i;", {{"x", 60.0}, {"y", 30.0}}, 39},
      {"n = 3; x = 0; for i in range(1, n) { n = 10; x = x + 1; }", {{"x", 3.0}, {"n", 10.0}}, 33},
      {"a = range(1, 3); x = 0; for i in a { x = x + i; a.append(i); } m = a.mean();",
       {{"x", 6.0}, {"m", 2.0}}, 48},
      {"x = 0; for r in [range(1, 2), range(3, 4)] { x = x + r.mean(); }", {{"x", 5.0}}, 33},
      {"r = range(5, 9); x = r[2];", {{"x", 7.0}}, 19},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    on_every_evaluator(std::string(c.script), [&](ScriptEvaluator& evaluator, const auto& run) {
      const auto values = run();
      for (const auto& [name, number] : c.numbers) EXPECT_EQ(number_of(values, name), number) << name;
      EXPECT_EQ(evaluator.work(), c.work);
    });
  }
}

// A loop's range fails as the same range built anywhere else does, and its elements count
// against the path's limits and the evaluation's work before any round runs.
TEST(SingleScenarioEvaluator, ALoopsRangeFailsAndCountsAsABuiltRangeDoes) {
  const EvaluationLimits low{50'000, 10'000, 32, 1'000'000};
  const struct {
    std::string_view script;
    std::optional<std::uint64_t> allowance;
    std::string_view error;
  } cases[] = {
      {"x = 0; for i in range(1, 2000000) { x = 1; }", std::nullopt,
       "range exceeds the limit of 1000000 elements"},
      {"x = 0; for i in range(0, 10000) { x = 1; }", std::nullopt,
       "array elements on one path exceed the limit of 10000"},
      {"x = 0; for i in range(1, 9999) { x = x + i; }", std::nullopt,
       "script operations on one path exceed the limit of 50000"},
      {"x = 0; for i in range(0, -2.5) { x = 1; }", std::nullopt,
       "Range bound -3 is out of bounds for a finite range counting from 0"},
      // The block, x = 0, the loop, its range and bounds (7 steps), and the range's 100
      // elements pass an allowance of 106 before the first round.
      {"x = 0; for i in range(1, 100) { x = 1; }", 106,
       "script work over all paths exceeds the limit of 1000000000 steps (nodes evaluated, loop rounds run and array "
       "elements built or copied)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    on_every_evaluator(std::string(c.script), [&](ScriptEvaluator& evaluator, const auto& run) {
      evaluator.set_limits(low);
      if (c.allowance) evaluator.set_work_allowance(*c.allowance);
      expect_cv_error([&] { (void)run(); }, CvErrorKind::Context,
                      "evaluating script event 0 dated 2025-06-30: Evaluation error: " + std::string(c.error));
    });
  }
}

// A number that rounds below 0, NaN or an infinity names no element and no range bound:
// the same out-of-bounds error as an index past the end, plainly and smoothed.
TEST(SingleScenarioEvaluator, IndexesAndRangeBoundsThatNameNoPositionAreOutOfBounds) {
  const struct {
    std::string_view script;
    std::string_view error;
  } cases[] = {
      {"x = a[3];", "Array index 3 is out of bounds for 3 elements"},
      {"x = a[-1];", "Array index -1 is out of bounds for 3 elements"},
      {"x = a[-2.6];", "Array index -3 is out of bounds for 3 elements"},
      {"x = a[-0.5];", "Array index -1 is out of bounds for 3 elements"},
      {"z = 0; x = a[z / z];", "Array index NaN is out of bounds for 3 elements"},
      {"x = a[1 / 0];", "Array index inf is out of bounds for 3 elements"},
      {"x = a[-1 / 0];", "Array index -inf is out of bounds for 3 elements"},
      {"x = a[0 - 100000000000000000000];", "Array index -1e+20 is out of bounds for 3 elements"},
      {"x = a[10 ** 300];", "Array index 18446744073709551615 is out of bounds for 3 elements"},
      {"n = 0; x = range(0, n / n);", "Range bound NaN is out of bounds for a finite range counting from 0"},
      {"x = range(-1, 2);", "Range bound -1 is out of bounds for a finite range counting from 0"},
      {"x = range(0 - 100000000000000000000, 0);", "Range bound -1e+20 is out of bounds for a finite range counting from 0"},
      {"x = range(0, 1 / 0);", "Range bound inf is out of bounds for a finite range counting from 0"},
      {"x = 0; for i in range(0, -2.5) { x = 1; }", "Range bound -3 is out of bounds for a finite range counting from 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    const CompiledScript compiled = compile_script({{kEventDate, "a = [10, 20, 30]; " + std::string(c.script)}});
    const std::vector<SimulationData> scenario(1);
    SingleScenarioEvaluator plain(compiled.names.size());
    FuzzyEvaluator smoothed(compiled.names.size(), compiled.level_sizes);
    for (ScriptEvaluator* evaluator : {static_cast<ScriptEvaluator*>(&plain), static_cast<ScriptEvaluator*>(&smoothed)}) {
      evaluator->set_scenario(&scenario);
      expect_cv_error([&] { (void)evaluator->visit_events(compiled.events, compiled.names); }, CvErrorKind::Context,
                      "evaluating script event 0 dated 2025-06-30: Evaluation error: " + std::string(c.error));
    }
  }
  // Rounding to 0 from below still picks the first element, and a bound as a range.
  const auto values = run_plain("a = [10, 20, 30]; x = a[-0.4]; r = range(-0.4, 1.5); n = r.mean();");
  EXPECT_DOUBLE_EQ(number_of(values, "x"), 10.0);
  EXPECT_DOUBLE_EQ(number_of(values, "n"), 1.0);
}

// An evaluation's work is shared by its paths: a run may take what the earlier ones left,
// and fails at the step that passes it, walked or run as flat programs alike.
TEST(SingleScenarioEvaluator, AWorkAllowanceFailsTheRunAtTheStepThatPassesIt) {
  const CompiledScript c = compile_script(
      {{kEventDate, "x = 0; a = []; for i in range(1, 40) { x = x + i * 2; a.append(x); } y = a[3] + [x, 1].mean();"}});
  const ProgrammedScript programmed = programmed_script(c);
  const std::vector<SimulationData> scenario(1);
  const auto run = [&](bool flat, std::optional<std::uint64_t> allowance) {
    SingleScenarioEvaluator evaluator(c.names.size());
    evaluator.set_scenario(&scenario);
    if (flat) evaluator.set_programs(&programmed.programs);
    if (allowance) evaluator.set_work_allowance(*allowance);
    evaluator.run_events(flat ? programmed.events : c.events, c.names);
    return evaluator.work();
  };
  const std::uint64_t walked = run(false, std::nullopt);
  EXPECT_EQ(run(true, std::nullopt), walked);
  for (const bool flat : {false, true}) {
    SCOPED_TRACE(flat ? "programs" : "walk");
    EXPECT_EQ(run(flat, walked), walked);
    expect_cv_error([&] { (void)run(flat, walked - 1); }, CvErrorKind::Context,
                    "evaluating script event 0 dated 2025-06-30: Evaluation error: script work over all paths exceeds "
                    "the limit of 1000000000 steps (nodes evaluated, loop rounds run and array elements built or copied)");
  }
  // Passing the path's own limit at the same step keeps that limit's error.
  const CompiledScript sum = compile_script({{kEventDate, "x = 1 + 2 + 3 + 4 + 5 + 6;"}});
  SingleScenarioEvaluator evaluator(sum.names.size());
  evaluator.set_scenario(&scenario);
  evaluator.set_limits({10, 1'000'000, 32, 1'000'000});
  evaluator.set_work_allowance(10);
  expect_cv_error([&] { evaluator.run_events(sum.events, sum.names); }, CvErrorKind::Context,
                  "evaluating script event 0 dated 2025-06-30: Evaluation error: script operations on one path exceed "
                  "the limit of 10");
}

// The target of an assignment or append is the node's own child, never one remembered
// from an earlier statement.
TEST(SingleScenarioEvaluator, AnAppendToALiteralNeverChangesAnEarlierTarget) {
  EXPECT_NE(plain_failure("x = [0]; [1].append(2);").find("Invalid append target"), std::string::npos);
  Node assign = Node::operation(NodeKind::Assign);
  assign.add_child(Node::constant(1.0));
  assign.add_child(Node::constant(2.0));
  SingleScenarioEvaluator evaluator(0);
  expect_cv_error([&] { evaluator.const_visit(assign); }, CvErrorKind::Evaluation,
                  "Evaluation error: Invalid variable assignment");
}

// Each operator takes what its own children left: a value left by one statement is never
// taken by the next.
TEST(SingleScenarioEvaluator, ValuesLeftByAStatementAreNotTakenByTheNext) {
  const auto values = run_plain("\"note\"; x = 5; 7; y = [x, 1].mean();");
  EXPECT_EQ(values.at("x").kind(), Value::Kind::Number);
  EXPECT_DOUBLE_EQ(number_of(values, "x"), 5.0);
  EXPECT_DOUBLE_EQ(number_of(values, "y"), 3.0);
  // A payment without an amount no longer parses; made by hand, it still takes nothing that
  // the payment before it left.
  CompiledScript c = compile_script({{kEventDate, "pays 100; pays 1;"}});
  c.events.events()[0].root.children_mut()[1].children_mut().clear();
  SimulationData data;
  data.discount_factors = {Dual::constant(1.0), Dual::constant(1.0)};
  const std::vector<SimulationData> scenario{data};
  SingleScenarioEvaluator evaluator(c.names.size());
  evaluator.set_scenario(&scenario);
  EXPECT_NE(script_failure_text([&] { (void)evaluator.visit_events(c.events, c.names); })
                .find("payment expression produced no numeric value"),
            std::string::npos);
}

TEST(SingleScenarioEvaluator, PaymentsAreDiscountedConvertedAndDeflated) {
  const CompiledScript c = compile_script(
      {{kEventDate, "a = pays 100 on \"2025-12-31\"; b = pays 40 60 on \"2025-12-31\" in \"EUR\"; c = pays 10;"}});
  SimulationData data;
  data.discount_factors = {Dual::constant(0.9), Dual::constant(0.8), Dual::constant(0.95)};
  data.fx_rates = {Dual::constant(1.1)};
  data.numeraire = Dual::constant(2.0);
  const std::vector<SimulationData> scenario{data};
  SingleScenarioEvaluator evaluator(c.names.size());
  evaluator.set_scenario(&scenario);
  evaluator.set_payment_recording(true);
  evaluator.set_cutoff_date(kEventDate);
  evaluator.set_payment_target(1);
  const auto values = evaluator.visit_events(c.events, c.names);
  EXPECT_DOUBLE_EQ(number_of(values, "a"), 100 * 0.9 / 2.0);
  // A payment pays the sum of its amounts.
  EXPECT_DOUBLE_EQ(number_of(values, "b"), 100 * 0.8 * 1.1 / 2.0);
  // Dated on or before the cut-off: already made, worth nothing and not recorded.
  EXPECT_DOUBLE_EQ(number_of(values, "c"), 0.0);
  ASSERT_EQ(evaluator.recorded_payments().size(), 2u);
  EXPECT_DOUBLE_EQ(evaluator.recorded_payments()[1].amount, 100.0);
  EXPECT_EQ(evaluator.recorded_payments()[1].currency, Currency::EUR);
  EXPECT_DOUBLE_EQ(evaluator.recorded_payments()[1].value, 44.0);
  ASSERT_TRUE(evaluator.captured_payment());
  EXPECT_DOUBLE_EQ(evaluator.captured_payment()->value(), 100.0);
}

TEST(SingleScenarioEvaluator, MissingMarketDataIsNotFound) {
  const CompiledScript c = compile_script({{kEventDate, "x = Df(\"2030-01-01\");"}, {kEventDate, "y = 1;"}});
  const std::vector<SimulationData> scenario(1);
  SingleScenarioEvaluator evaluator(c.names.size());
  evaluator.set_scenario(&scenario);
  expect_cv_error([&] { (void)evaluator.visit_events(c.events, c.names); }, CvErrorKind::Context,
                  "evaluating script event 0 dated 2025-06-30: Not found error: discount factor at index 0; scenario "
                  "contains 0 discount factor observations");
  SingleScenarioEvaluator without(c.names.size());
  expect_cv_error([&] { (void)without.visit_events(c.events, c.names); }, CvErrorKind::Context,
                  "evaluating script event 0 dated 2025-06-30: Value not set error: No scenario set");
}

// min and max pass on the chosen argument itself: on a tie the earlier one, with its
// sensitivities; literals and range elements are constants, off the tape.
// A year fraction parsed ahead stands in for its cvg node, yet the operation cap is reached
// at exactly the same count as when the texts are evaluated.
TEST(SingleScenarioEvaluator, AParsedCoverageCountsTheOperationsOfItsTexts) {
  const CompiledScript c = compile_script({{kEventDate, "x = cvg(\"2025-01-01\", \"2025-07-01\", \"Actual360\");"}});
  const Node& cvg = c.events.events().at(0).root.children().at(0).children().at(1);
  ASSERT_EQ(cvg.kind(), NodeKind::Cvg);
  const std::unordered_map<const Node*, double> parsed{{&cvg, 181.0 / 360.0}};
  const std::vector<SimulationData> scenario(1);
  const auto run = [&](std::size_t operations, bool use_table) {
    SingleScenarioEvaluator evaluator(c.names.size());
    evaluator.set_limits({operations, 1'000'000, 32, 1'000'000});
    evaluator.set_scenario(&scenario);
    if (use_table) evaluator.set_coverages(&parsed);
    return evaluator.visit_events(c.events, c.names);
  };
  std::size_t needed = 1;
  while (needed < 100) {
    try {
      (void)run(needed, false);
      break;
    } catch (const CvError&) {
      ++needed;
    }
  }
  ASSERT_LT(needed, 100u);
  EXPECT_DOUBLE_EQ(number_of(run(needed, true), "x"), 181.0 / 360.0);
  const auto failure = [&](bool use_table) -> std::string {
    try {
      (void)run(needed - 1, use_table);
    } catch (const CvError& e) {
      return e.text();
    }
    return "ran";
  };
  EXPECT_NE(failure(false).find("script operations on one path exceed the limit of"), std::string::npos);
  EXPECT_EQ(failure(true), failure(false));
}

TEST(SingleScenarioEvaluator, SensitivitiesFollowTheChosenArgumentAndConstantsStayOffTheTape) {
  Tape::start_recording();
  SimulationData data;
  data.spots = {Dual(1.0), Dual(1.0)};
  const CompiledScript c = compile_script({{kEventDate, "m = min(Spot(\"A\"), Spot(\"B\"), 2); r = range(1, 2); k = 1 + [3].mean() + r[0];"}});
  const std::vector<SimulationData> scenario{data};
  const std::size_t before = Tape::size();
  SingleScenarioEvaluator evaluator(c.names.size());
  evaluator.set_scenario(&scenario);
  const auto values = evaluator.visit_events(c.events, c.names);
  EXPECT_EQ(Tape::size(), before);
  Tape::set_mark();
  values.at("m").as_number().backward_to_mark();
  Tape::propagate_mark_to_start();
  EXPECT_DOUBLE_EQ(v_part(scenario[0].spots[0].adjoint()), 1.0);
  EXPECT_DOUBLE_EQ(v_part(scenario[0].spots[1].adjoint()), 0.0);
  EXPECT_FALSE(values.at("k").as_number().has_node());
  Tape::stop_recording();
}

TEST(SimulationData, GettersNameTheIndexAndTheListLength) {
  SimulationData data;
  data.fx_rates = {Dual::constant(1.0), Dual::constant(2.0)};
  EXPECT_DOUBLE_EQ(data.get_fx(1).value(), 2.0);
  expect_cv_error([&] { (void)data.get_fx(2); }, CvErrorKind::NotFound,
                  "Not found error: FX rate at index 2; scenario contains 2 FX rate observations");
  expect_cv_error([&] { (void)data.get_spot(0); }, CvErrorKind::NotFound,
                  "Not found error: spot at index 0; scenario contains 0 spot observations");
  expect_cv_error([&] { (void)data.get_fwd(0); }, CvErrorKind::NotFound,
                  "Not found error: forward rate at index 0; scenario contains 0 forward rate observations");
}

TEST(Value, CopiesAreDeep) {
  const Value source = Value::array({Value::string("a"), Value::array({Value::number(Dual::constant(1.0))})});
  Value copy = source;
  copy.append(Value::boolean(true));
  EXPECT_EQ(source.elements().size(), 2u);
  EXPECT_EQ(copy.elements().size(), 3u);
  EXPECT_EQ(source.nesting(), 2u);
  EXPECT_EQ(source.element_count(), 3u);
}

}  // namespace corvane
