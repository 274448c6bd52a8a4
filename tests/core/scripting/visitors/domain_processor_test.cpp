/*
 * Compiles one-event scripts and checks what the compile passes conclude without running a path:
 * which way each condition must go, and which variables hold a known constant at the end. Tables
 * of scripts go through one helper, and the assertions read the decisions and domains left in the
 * compiled result.
 */
#include "scripting/visitors/domain_processor.hpp"

#include <gtest/gtest.h>

#include "support/script_support.hpp"

namespace corvane {
namespace {

CompiledScript domain_run(std::string_view script) { return compile_script({{Date(2025, 1, 2), std::string(script)}}); }

}  // namespace

TEST(DomainProcessor, DecidesConditionsOnKnownConstants) {
  using enum Decision;
  // Division follows floating point: 1 / 0 is infinity, so above 5, while 0 / 0 is NaN and equals
  // nothing.
  const struct {
    std::string_view script;
    Decision decision;
  } cases[] = {
      {"x = 2; y = x * 3; if y > 5 { }", AlwaysTrue},
      {"if 1 / 0 > 5 { }", AlwaysTrue},
      {"if 0 / 0 == 0 { }", AlwaysFalse},
      {"x = 1; if x != 1 { } else { }", AlwaysFalse},
      {"x = Df(\"2030-01-01\"); if x != 1 { }", Open},
      {"if min(3, 1, 2) == 1 { }", AlwaysTrue},
      {"if 2 ** 3 == 8 and true { }", AlwaysTrue},
      {"if false or 1 < 0 { }", AlwaysFalse},
      {"x = 0; for i in range(1, 3) { x = x + 1; } if x == 1 { }", Open},
      {"for i in range(1, 3) { if i == 0 { } }", Open},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    const CompiledScript run = domain_run(c.script);
    // Calling back() on an empty vector is undefined, so a script without decisions ends the test
    // here.
    ASSERT_FALSE(run.decisions.empty());
    EXPECT_EQ(run.decisions.back(), c.decision);
  }
}

TEST(DomainProcessor, AnOpenIfKeepsAVariableKnownOnlyWhenBothBranchesAgree) {
  // Without an else, the value from before the if counts as the other branch: 0 against 1 is
  // unknown.
  const struct {
    std::string_view script;
    bool known;
  } cases[] = {
      {"s = Spot(\"STOCK1\"); if s > 1 { x = 1; } else { x = 1; }", true},
      {"s = Spot(\"STOCK1\"); if s > 1 { x = 1; } else { x = 2; }", false},
      {"s = Spot(\"STOCK1\"); x = 1; if s > 1 { x = 1; }", true},
      {"s = Spot(\"STOCK1\"); x = 0; if s > 1 { x = 1; }", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    const CompiledScript run = domain_run(c.script);
    // Domains are indexed by variable in order of first appearance: s is 0, x is 1.
    EXPECT_EQ(run.domains[1].known, c.known);
  }
}

// A loop body runs any number of times, so nothing it changes can be known after it.
TEST(DomainProcessor, NothingALoopChangesPassesAsKnown) {
  const CompiledScript run = domain_run("x = 0; for i in range(1, 3) { x = x + 1; } y = x;");
  // Here x is 0, the loop's i is 1 and y, which copies x, is 2.
  EXPECT_FALSE(run.domains[0].known);
  EXPECT_FALSE(run.domains[2].known);
}

}  // namespace corvane
