#include "scripting/passes/splitting_ifs.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/script_support.hpp"

namespace corvane {
namespace {

const std::string kRead = "L = RateIndex(\"SOFR\", \"2026-01-15\", \"2026-04-15\"); ";

// Whether each if (or each min and max) of the script splits, in tree order, with L a rate read
// on the path.
std::vector<bool> splits_of(const std::string& script, bool clamps = false) {
  const CompiledScript c = compile_script({{Date(2026, 1, 15), kRead + script}});
  std::vector<bool> out;
  for (const Event& e : c.events.events()) {
    for_each_node(e.root, [&](const Node& node) {
      if (!clamps && node.kind() == NodeKind::If) out.push_back(node.if_data().splits);
      if (clamps && (node.kind() == NodeKind::Min || node.kind() == NodeKind::Max)) out.push_back(node.splits());
    });
  }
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

// An if that would blend splits where its condition compares a market number that a splitting if
// or min or max compares too, so that a branch decides it once, whichever meets it first.
TEST(SplittingIfs, AnIfThatComparesWhatASplittingOneComparesSplitsToo) {
  const struct {
    const char* name;
    std::string script;
    std::vector<bool> splits;
  } cases[] = {
      {"the same comparison twice", "x = 0; alive = 1; if L > 0.035 { x = 1; } if L > 0.035 { alive = 0; } "
                                    "if alive == 1 { bad = x; }", {true, true, false}},
      {"a coupon set apart from the call", "cpn = 0; if L > 0.035 { cpn = 0.01; } v = pays 100 * cpn; alive = 1; "
                                           "if alive == 1 and L > 0.04 { alive = 0; }", {true, true}},
      {"the fixing kept and recounted", "kept = [L]; d = 0; if L > 0.04 { d = pays 100; } n = 0; "
                                        "for f in kept { if f > 0.03 { n = n + 1; } } x = 0; if n >= 1 { x = 1; }",
       {true, true, false}},
      {"another market number", "M = RateIndex(\"SOFR\", \"2026-04-15\", \"2026-07-15\"); d = 0; "
                                "if M > 0.04 { d = pays 100; } alive = 1; if L < 0.03 { alive = 0; } if alive == 1 { }",
       {false, true, false}},
      {"a cap on the same number", "d = 0; if L > 0.05 { d = pays 100; } c = min(L, 0.05); x = 0; if c >= 0.05 { x = 1; }",
       {true, true}},
      {"a split inside", "M = RateIndex(\"SOFR\", \"2026-04-15\", \"2026-07-15\"); z = 0; "
                         "if L > 0.04 { if min(M, 0.05) >= 0.05 { z = 1; } }", {true, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(splits_of(c.script), c.splits);
  }
}

// A min or max of two arguments one of which moves with the market splits where what it gives
// reaches a smoothed comparison, through any variables, arrays, loops and other mins and maxes.
TEST(SplittingIfs, AMinOrMaxSplitsWhereWhatItGivesReachesASmoothedComparison) {
  const struct {
    const char* name;
    std::string script;
    std::vector<bool> splits;
  } cases[] = {
      {"a cap compared", "c = min(L, 0.05); x = 0; if c >= 0.05 { x = 1; }", {true}},
      {"a collar compared", "c = min(max(L, 0.01), 0.05); x = 0; if c >= 0.05 { x = 1; }", {true, true}},
      {"a collar over two variables", "f = max(L, 0.01); c = min(f, 0.05); x = 0; if c <= 0.01 { x = 1; }",
       {true, true}},
      {"a capped coupon summed from an array", "paid = [min(L, 0.02)]; acc = 0; for p in paid { acc = acc + p; } "
                                               "x = 0; if acc >= 0.02 { x = 1; }", {true}},
      {"a caplet paid", "v = pays 100 * max(L - 0.04, 0);", {false}},
      {"a cap of counts", "n = 0; if L > 0.04 { n = n + 1; } m = min(n, 1); x = 0; if m >= 1 { x = 1; }", {false}},
      {"three arguments", "c = min(L, 0.05, 0.06); x = 0; if c >= 0.05 { x = 1; }", {false}},
      {"a cap in a condition", "x = 0; if min(L, 0.05) >= 0.05 { x = 1; }", {true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(splits_of(c.script, true), c.splits);
  }
}

}  // namespace corvane
