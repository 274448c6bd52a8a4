/*
 * Checks how comparisons in if conditions become differences against zero, and what is recorded
 * about the slots and nesting of ifs. The tree tests run the analysis of continuous variables and
 * then the transform by hand on a single event, and compare the printed tree. The others compile a
 * whole script and read slots, depth and level sizes from the result.
 */
#include "scripting/passes/if_processor.hpp"

#include <gtest/gtest.h>

#include "scripting/passes/if_condition_transform.hpp"
#include "scripting/passes/continuous_values.hpp"
#include "support/script_support.hpp"

namespace corvane {

namespace {

// The tree of a script's last statement once its conditions are transformed, with a, b, c
// and d read from the market and i counting a range.
std::string transformed_last_statement(std::string_view script) {
  // The script joins the prelude in one event, so its statements share one tree. The constant i is
  // what gives the cases a number that does not move with the market.
  EventStream events = EventStream::from_coded(
      {{Date(2025, 1, 2),
        "a = Spot(\"A\"); b = Spot(\"B\"); c = Spot(\"C\"); d = Spot(\"D\"); i = 0; " + std::string(script)}});
  // The evaluation date has to lie before the event: reads made on that date are the same on every
  // path, and the comparisons of a to d would then stay crisp.
  const ContinuousValues continuous(events, Date());
  Node& root = events.events()[0].root;
  IfConditionTransform(continuous).visit(root);
  // Only the last statement is printed, so a case has to end with the if or loop it is about.
  return script_tree_text(root.children().back());
}

}  // namespace

TEST(IfConditionTransform, RewritesTheComparisonsOfIfConditionsOfNumbersThatMove) {
  // Less-than forms swap their operands, so a <= 5 becomes 5 - a >= 0, and != becomes a negated
  // Equal. Each comparison is judged by itself: in "a > b and i <= 5" the first is rewritten and
  // the second stays as written, marked crisp.
  const struct {
    std::string_view script;
    std::string_view tree;
  } cases[] = {
      {"if a > b { }", "If(Superior(Sub(Variable a, Variable b), Constant 0))"},
      {"if a >= b { }", "If(SuperiorOrEqual(Sub(Variable a, Variable b), Constant 0))"},
      {"if a < b { }", "If(Superior(Sub(Variable b, Variable a), Constant 0))"},
      {"if a <= 5 { }", "If(SuperiorOrEqual(Sub(Constant 5, Variable a), Constant 0))"},
      {"if a == b { }", "If(Equal(Sub(Variable a, Variable b), Constant 0))"},
      {"if a != b { }", "If(Not(Equal(Sub(Variable a, Variable b), Constant 0)))"},
      {"if a > b and c == d { }",
       "If(And(Superior(Sub(Variable a, Variable b), Constant 0), Equal(Sub(Variable c, Variable d), Constant 0)))"},
      {"if c > 0 { if a < b { } }",
       "If(Superior(Sub(Variable c, Constant 0), Constant 0), If(Superior(Sub(Variable b, Variable a), Constant 0)))"},
      // Numbers the same on every path are compared as written, and decided exactly.
      {"for i in range(1, 9) { if i >= 5 { } }", "For i(If(SuperiorOrEqual crisp(Variable i, Constant 5)), [Range(Constant 1, Constant 9)])"},
      {"if i != 5 { }", "If(NotEqual crisp(Variable i, Constant 5))"},
      {"if a > b and i <= 5 { }",
       "If(And(Superior(Sub(Variable a, Variable b), Constant 0), InferiorOrEqual crisp(Variable i, Constant 5)))"},
      {"if i < 5 { if a > 1 { } }", "If(Inferior crisp(Variable i, Constant 5), If(Superior(Sub(Variable a, Constant 1), Constant 0)))"},
      // What a crisp branch stores from the market is compared smoothed.
      {"x = 0; if i < 5 { x = a; } if x > 1 { }", "If(Superior(Sub(Variable x, Constant 1), Constant 0))"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    EXPECT_EQ(transformed_last_statement(c.script), c.tree);
  }
}

TEST(IfConditionTransform, CopiedOperandsKeepTheirSlots) {
  const CompiledScript c = compile_script({{Date(2025, 1, 2), "a = Spot(\"A\"); b = Spot(\"B\"); if a < b { }"}});
  // The path is the third statement, its condition, then the difference under it. As a < b became
  // b - a > 0, b with slot 1 comes first.
  const Node& sub = c.events.events()[0].root.children()[2].children()[0].children()[0];
  EXPECT_EQ(sub.children()[0].var_data().slot, 1u);
  EXPECT_EQ(sub.children()[1].var_data().slot, 0u);
}

// An if lists the slots written anywhere inside it, nested ifs and loops included, sorted by slot
// and not by order of writing. Appending and paying count as writes; a variable only read, such as
// z, does not.
TEST(IfProcessor, RecordsSortedAssignedSlotsAndTheDeepestNesting) {
  const struct {
    std::string_view script;
    std::vector<std::size_t> outer;
    std::size_t depth;
  } cases[] = {
      {"c = 1; x = 0; y = 0; z = 0; if c > 0 { x = 1; y = x + z; }", {1, 2}, 1},
      {"c = 1; d = 1; x = 0; if c > 0 { if d > 0 { x = 1; } }", {2}, 2},
      {"c = 1; if c > 0 { }", {}, 1},
      {"c = 1; n = 3; s = 0; i = 0; if c > 0 { for i in range(0, n) { s = s + i; } }", {1, 2}, 1},
      {"c = 1; x = 0; if c > 0 { x.append(1); total pays 2; }", {1, 2}, 1},
      {"c = 1; x = 0; y = 0; if c > 0 { y = 1; x = 2; }", {1, 2}, 1},
      {"x = 1;", {}, 0},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.script);
    const CompiledScript c = compile_script({{Date(2025, 1, 2), std::string(t.script)}});
    EXPECT_EQ(c.max_if_depth, t.depth);
    // Only top-level ifs are compared, so the inner one of a nested pair shows in the depth alone.
    for (const Node& s : c.events.events()[0].root.children()) {
      if (s.kind() == NodeKind::If) {
        EXPECT_EQ(s.if_data().assigned_slots, t.outer);
      }
    }
  }
}

// Each level keeps the longest list, not the sum. At the outer level the first if writes a and b,
// counting the nested write, and the second writes a, b and d, giving 3; the inner if writes only
// b, giving 1.
TEST(IfProcessor, LevelSizesHoldTheLongestAssignedListPerLevel) {
  const CompiledScript c = compile_script(
      {{Date(2025, 1, 2), "c = 1; a = 0; b = 0; d = 0; if c > 0 { a = 1; if c > 1 { b = 1; } } if c > 2 { a = 1; b = 2; d = 3; }"}});
  EXPECT_EQ(c.max_if_depth, 2u);
  EXPECT_EQ(c.level_sizes, (std::vector<std::size_t>{3, 1}));
}

}  // namespace corvane
