#include "scripting/passes/path_work.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "scripting/evaluators/evaluation_limits.hpp"
#include "scripting/evaluators/evaluator.hpp"
#include "scripting/evaluators/fuzzy_evaluator.hpp"
#include "scripting/passes/program_compiler.hpp"
#include "support/script_support.hpp"

namespace corvane {
namespace {

const Date kWorkDate(2025, 6, 30);

// The steps one run of the script takes on spot s, smoothed or plainly, with its numeric
// parts as flat programs as the engine runs them.
std::uint64_t run_work(const CompiledScript& c, double s, bool smoothed) {
  const ProgrammedScript programmed = programmed_script(c);
  const std::vector<SimulationData> scenario = flat_script_scenario(c, {.spot = s});
  std::unique_ptr<ScriptEvaluator> evaluator;
  if (smoothed) {
    evaluator = std::make_unique<FuzzyEvaluator>(c.names.size(), c.level_sizes);
  } else {
    evaluator = std::make_unique<SingleScenarioEvaluator>(c.names.size());
  }
  evaluator->set_scenario(&scenario);
  evaluator->set_coverages(&programmed.coverages);
  evaluator->set_programs(&programmed.programs);
  evaluator->run_events(programmed.events, c.names);
  return evaluator->work();
}

}  // namespace

// The estimate refuses evaluations before they run, so it must never exceed what a path
// does: counted exactly where the work is certain, below it where it depends on the path.
TEST(PathWork, NeverExceedsWhatARunDoesAndMeetsItWhereTheWorkIsCertain) {
  const struct {
    std::string_view script;
    double spot;
    bool exact;
  } cases[] = {
      {"x = 1 + 2 * Spot(\"S\"); y = [x, 2, 3].mean(); z = cvg(\"2025-01-01\", \"2025-07-01\", \"Actual360\");", 1.0, true},
      {"x = 0; for i in range(1, 50) { x = x + i * 2; }", 1.0, true},
      {"x = 0; for i in range(2.6, 4.4) { for j in range(0, 9) { x = x + j; } }", 1.0, true},
      {"a = range(1, 9); x = a[-0.4] + a[2.5];", 1.0, false},
      {"x = 0; for i in [1, 2, 3] { x = x + i; }", 1.0, false},
      {"x = 0; for i in range(1, 9) { if i >= 5 and 2 > 1 { x = x + 1; } else { x = x - 1; } }", 1.0, true},
      {"n = 50; x = 0; for i in range(1, n) { x = x + i; }", 1.0, false},
      {"x = 0; if Spot(\"S\") > 1 { x = 1; } else { x = 1 + 2 + 3 + 4; }", 2.0, false},
      {"x = 0; if Spot(\"S\") > 1 { x = 1; } else { x = 1 + 2 + 3 + 4; }", 0.0, false},
      {"x = 0; if Spot(\"S\") > 1 { x = 1; } else { x = 1 + 2 + 3 + 4; }", 1.01, false},
      {"x = 0; s = Spot(\"S\"); if s == 1 or s >= 3 { x = 1; }", 1.0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.script) + " on " + std::to_string(c.spot));
    const CompiledScript compiled = compile_script({{kWorkDate, std::string(c.script)}});
    const std::uint64_t least = least_path_work(compiled.events, EvaluationLimits{}).steps();
    const std::uint64_t plain = run_work(compiled, c.spot, false);
    const std::uint64_t smoothed = run_work(compiled, c.spot, true);
    EXPECT_LE(least, plain);
    EXPECT_LE(least, smoothed);
    if (c.exact) {
      EXPECT_EQ(least, plain);
    }
  }
}

TEST(PathWork, ALoopCountsItsRoundsOnlyOverALiteralRangeTheLimitsAllow) {
  const auto least = [](const std::string& script, const EvaluationLimits& limits = {}) {
    return least_path_work(compile_script({{kWorkDate, script}}).events, limits);
  };
  // The block, the loop, the range and its two bounds; then 1,000 rounds of the round
  // itself and its statement, and the range's 1,000 elements.
  const PathWork literal = least("for i in range(1, 1000) { 7; }");
  EXPECT_EQ(literal.operations, 5u + 1000u * 2u);
  EXPECT_EQ(literal.elements, 1000u);
  for (const std::string script : {"for i in range(0, 2000000) { 7; }", "for i in range(3, 1) { 7; }"}) {
    SCOPED_TRACE(script);
    EXPECT_EQ(least(script).operations, 5u);
    EXPECT_EQ(least(script).elements, 0u);
  }
  EXPECT_EQ(least("for i in range(1, 1000) { 7; }", {10'000'000, 999, 32, 1'000'000}).operations, 5u);
  // Nested rounds beyond 64 bits saturate instead of wrapping to a small count.
  const std::string deep = "for i in range(1, 999999) { for j in range(1, 999999) { for k in range(1, 999999) { "
                           "for l in range(1, 999999) { 7; } } } }";
  EXPECT_EQ(least(deep).steps(), std::numeric_limits<std::uint64_t>::max());
}

}  // namespace corvane
