#include "scripting/passes/program_compiler.hpp"

#include <gtest/gtest.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "scripting/nodes/node.hpp"
#include "support/script_support.hpp"

namespace corvane {
namespace {

const Date kProgramEventDate(2025, 6, 30);

}  // namespace

// A program counts its operations up front and runs only when all of them fit, so at every
// limit the flat form fails at the node, with the text, that the walk does; and a variable
// of the wrong kind fails as its operator (or the element count of its copy) says.
TEST(ProgramCompiler, ProgramsFailWhereTheWalkFailsAtEveryLimit) {
  const std::vector<std::string> scripts = {
      "x = 1; y = min(x + 2, 3, x * 4) * x; npv pays y + x 2 * y on \"2026-01-01\";",
      "f = RateIndex(\"SOFR\", \"2025-07-01\", \"2026-01-01\"); tau = cvg(\"2025-07-01\", \"2026-01-01\", \"Actual360\");"
      " c = fif(f - 0.03, 1, 0, 0.01) + exp(f) - ln(2) ** 2 / -tau; npv pays c * Df(\"2026-01-01\") in \"EUR\";",
      "s = \"a\"; y = 1 + 2 * s;",
      "a = [1, 2, 3]; y = 1 + a;",
      "b = true; y = max(1, b);",
      "y = 1 + u; u = 2;",
      "pays 1 + \"text\";",
      "x = 2; if x * 2 > 3 + x { y = x * 3; } else { y = 1; } if x - 1 == 1 { z = min(y, 2); } npv pays y * x;",
      "total = 0; for i in range(1, 4) { total = total + i * 2; } m = [total, total + 1].mean();",
  };
  for (const std::string& script : scripts) {
    SCOPED_TRACE(script);
    const CompiledScript c = compile_script({{kProgramEventDate, script}});
    const std::vector<SimulationData> scenario =
        flat_script_scenario(c, {.discount = 0.97, .forward = 0.031, .fx = 1.1, .spot = 100.0, .numeraire = 1.02});
    for (std::size_t operations = 0; operations <= 80; ++operations) {
      expect_programs_match_the_walk(c, scenario, {operations, 1'000'000, 32, 1'000'000}, script);
    }
    for (std::size_t elements = 0; elements <= 8; ++elements) {
      expect_programs_match_the_walk(c, scenario, {10'000, elements, 32, 1'000'000}, script);
    }
  }
}

// An engine built from another engine's events recompiles them: every number the first
// compile wrote is replaced or cleared, so no node runs a program of the other table.
TEST(ProgramCompiler, ACompileReplacesEveryProgramAnEarlierOneWrote) {
  const CompiledScript c = compile_script({{kProgramEventDate, "x = 1 + 2; y = [x * 2, 3 * x]; z = x;"}});
  EventStream events = c.events;
  const std::unordered_map<const Node*, double> none;
  ProgramCompiler first(none);
  for (Event& e : events.events()) first.visit(e.root);
  ASSERT_GT(first.programs().programs.size(), 1u);
  // A node of the first compile that the second leaves without a program.
  Node& array_element = events.events()[0].root.children_mut()[1].children_mut()[1].children_mut()[0];
  ASSERT_EQ(array_element.kind(), NodeKind::Mul);
  events.events()[0].root.children_mut()[1].set_program(array_element.program());
  ProgramCompiler second(none);
  for (Event& e : events.events()) second.visit(e.root);
  EXPECT_EQ(events.events()[0].root.children()[1].program(), 0u);
  EXPECT_NE(array_element.program(), 0u);
  EXPECT_EQ(events.events()[0].root.children()[2].program(), 0u);  // z = x copies whatever x holds
}

}  // namespace corvane
