#include "scripting/passes/splitting_ifs.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/script_support.hpp"

namespace corvane {
namespace {

void collect_splits(const Node& node, std::vector<bool>& out) {
  if (node.kind() == NodeKind::If) out.push_back(node.if_data().splits);
  for (const Node& child : node.children()) collect_splits(child, out);
}

// Whether each if of the script splits, in tree order, with L a rate read on the path.
std::vector<bool> splits_of(const std::string& script) {
  const CompiledScript c = compile_script({{Date(2026, 1, 15), "L = RateIndex(\"SOFR\", \"2026-01-15\", \"2026-04-15\"); " + script}});
  std::vector<bool> out;
  for (const Event& e : c.events.events()) collect_splits(e.root, out);
  return out;
}

}  // namespace

// A smoothed if splits when something it assigns reaches a decision, through any number of
// variables; one whose assignments are only added up, scaled and paid blends.
TEST(SplittingIfs, AnIfSplitsWhereWhatItAssignsReachesADecision) {
  const struct {
    const char* name;
    std::string script;
    std::vector<bool> splits;
  } cases[] = {
      {"a digital", "d = 0; if L > 0.04 { d = pays 100; }", {false}},
      {"a range accrual", "n = 0; if L > 0.03 and L < 0.05 { n = n + 1; } v = pays 50 * n / 12 * L;", {false}},
      {"a coupon strip", "v = 0; if L > 0.04 { v pays 100 * L; } else { v pays 50; }", {false}},
      {"an autocall's flag", "alive = 1; if alive == 1 and L < 0.035 { alive = 0; }", {true}},
      {"a count compared later", "n = 0; if L < 0.035 { n = n + 1; } x = 0; if n >= 3 { x = 1; }", {true, false}},
      {"a count read through another variable", "n = 0; if L < 0.035 { n = n + 1; } m = 2 * n + 1; y = max(m, 2);",
       {true}},
      {"a count in a product with a rate", "n = 0; if L < 0.035 { n = n + 1; } y = n * L;", {false}},
      {"two counts multiplied", "n = 0; m = 0; if L < 0.035 { n = 1; } if L < 0.03 { m = 1; } y = n * m;",
       {true, true}},
      {"a count as a divisor", "n = 1; if L < 0.035 { n = 2; } y = 1 / n;", {true}},
      {"a count indexing an array", "n = 0; if L < 0.035 { n = 1; } a = [1, 2]; y = a[n];", {true}},
      {"a count bounding a loop", "n = 0; if L < 0.035 { n = 2; } for i in range(1, n) { }", {true}},
      {"a crisp if", "n = 3; if n > 2 { n = 1; } if n > 0 { }", {false, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(splits_of(c.script), c.splits);
  }
}

}  // namespace corvane
