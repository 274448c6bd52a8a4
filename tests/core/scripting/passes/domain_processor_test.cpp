#include "scripting/passes/domain_processor.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/script_support.hpp"

namespace corvane {
namespace {

CompiledScript domain_run(std::string_view script) { return compile_script({{Date(2025, 1, 2), std::string(script)}}); }

// The shapes written into the comparisons the transform left smoothed, in tree order.
void collect_shapes(const Node& node, std::vector<std::optional<DifferenceShape>>& out) {
  if (is_comparison(node.kind()) && !node.crisp()) out.push_back(node.difference_shape());
  for (const Node& child : node.children()) collect_shapes(child, out);
  if (node.kind() == NodeKind::Index || node.kind() == NodeKind::For) collect_shapes(node.operand(), out);
}

std::vector<std::optional<DifferenceShape>> shapes_of(const CompiledScript& run) {
  std::vector<std::optional<DifferenceShape>> found;
  for (const Event& e : run.events.events()) collect_shapes(e.root, found);
  return found;
}

// The min and max nodes given a margin slot, by slot, in tree order.
void collect_margins(const Node& node, std::vector<std::size_t>& out) {
  if (node.margin()) out.push_back(*node.margin());
  for (const Node& child : node.children()) collect_margins(child, out);
}

}  // namespace

TEST(DomainProcessor, DecidesConditionsOnKnownConstants) {
  using enum Decision;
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
      // A count that two branches leave apart is no one constant.
      {"s = Spot(\"S\"); n = 0; if s > 1 { n = n + 1; } if n >= 0 { }", Open},
      // A number equal to itself whatever it is, but only up to rounding: not decided here; the
      // comparison carries its constant difference instead.
      {"s = Spot(\"S\"); t = 0.05 - s; if s + t >= 0.05 { }", Open},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    const CompiledScript run = domain_run(c.script);
    ASSERT_FALSE(run.decisions.empty());
    EXPECT_EQ(run.decisions.back(), c.decision);
  }
}

// After an open if a variable keeps what both branches leave alike, and is unknown otherwise.
TEST(DomainProcessor, AnOpenIfKeepsWhatBothBranchesLeaveAlike) {
  const struct {
    std::string_view script;
    std::optional<double> x;
  } cases[] = {
      {"s = Spot(\"STOCK1\"); if s > 1 { x = 1; } else { x = 1; }", 1.0},
      {"s = Spot(\"STOCK1\"); if s > 1 { x = 1; } else { x = 2; }", std::nullopt},
      {"s = Spot(\"STOCK1\"); x = 1; if s > 1 { x = 1; }", 1.0},
      {"s = Spot(\"STOCK1\"); x = 0; if s > 1 { x = 1; }", std::nullopt},
      {"s = Spot(\"STOCK1\"); x = 0; if s > 1 { for i in range(1, 2) { x = 1; } }", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    EXPECT_EQ(domain_run(c.script).domains[1].known(), c.x);
  }
}

// A loop body runs any number of times, so nothing it changes can be known after it.
TEST(DomainProcessor, NothingALoopChangesPassesAsKnown) {
  const CompiledScript run = domain_run("x = 0; for i in range(1, 3) { x = x + 1; } y = x;");
  EXPECT_FALSE(run.domains[0].known());
  EXPECT_FALSE(run.domains[2].known());
}

// What a smoothed comparison ramps on: a capped number at its cap, however the cap is written,
// a floor, a target a capped last coupon reaches; a constant difference; and nothing for rates,
// their sums and products, payments, two caps, and a cap an if or a loop may change.
TEST(DomainProcessor, WritesTheShapeOfEachSmoothedComparison) {
  using Kind = DifferenceShape::Kind;
  const std::string tarn = "acc = Spot(\"A\"); c = 0.25 * Spot(\"S\"); a = min(c, 0.05 - acc); ";
  const struct {
    std::string name;
    std::string script;
    std::optional<DifferenceShape> expected;
  } cases[] = {
      {"cap", "s = Spot(\"S\"); a = min(s + 1, 0.05); if a >= 0.05 { }", DifferenceShape{Kind::Capped, 0, 1, 1, 0}},
      {"cap written first", "s = Spot(\"S\"); a = min(0.05, s + 1); if a >= 0.05 { }",
       DifferenceShape{Kind::Capped, 0, 1, -1, 0}},
      {"floor, < turned round", "s = Spot(\"S\"); a = max(s - 1, 0.02); if a < 0.02 { }",
       DifferenceShape{Kind::Capped, 0, 1, -1, 0}},
      {"floor below the threshold", "s = Spot(\"S\"); a = max(s, 0.02); if a >= 0.03 { }",
       DifferenceShape{Kind::Floored, 0.02 - 0.03, 1, 1, 0}},
      {"cap scaled by a number the same on every path", "s = Spot(\"S\"); tau = 0.25; c = tau * min(s, 0.04); if c >= 0.01 { }",
       DifferenceShape{Kind::Capped, 0, 0.25, 1, 0}},
      {"target reached, compared before the update", tarn + "if acc + a >= 0.05 { }", DifferenceShape{Kind::Capped, 0, 1, 1, 0}},
      {"target reached, compared after it", tarn + "acc = acc + a; if acc >= 0.05 { }", DifferenceShape{Kind::Capped, 0, 1, 1, 0}},
      {"target reached, added in place", tarn + "acc += a; if acc >= 0.05 { }", DifferenceShape{Kind::Capped, 0, 1, 1, 0}},
      {"cap that is a number of a loop", "s = Spot(\"S\"); for i in range(1, 2) { k = 0.01 * i; a = min(s, k); if a >= k { } }",
       DifferenceShape{Kind::Capped, 0, 1, 1, 0}},
      {"sides that cancel", "s = Spot(\"S\"); t = 0.05 - s; if s + t >= 0.05 { }", DifferenceShape{Kind::Fixed, 0, 1, 1, 0}},
      {"rate", "s = Spot(\"S\"); if s > 1.5 { }", std::nullopt},
      {"product of rates", "s = Spot(\"S\"); k = Spot(\"K\"); if s * k > 1.5 { }", std::nullopt},
      {"payment", "v = pays 100; if v > 50 { }", std::nullopt},
      {"two caps", "s = Spot(\"S\"); a = min(s, 0.05) + min(s, 0.04); if a >= 0.09 { }", std::nullopt},
      {"cap an if changes", "s = Spot(\"S\"); a = min(s, 0.05); if s > 1 { a = 0.05; } if a >= 0.05 { }", std::nullopt},
      {"cap a loop changes", "s = Spot(\"S\"); a = min(s, 0.05); for i in range(1, 2) { a = min(a, 0.04); } if a >= 0.04 { }",
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::optional<DifferenceShape>> found = shapes_of(domain_run(c.script));
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found.back(), c.expected);
  }
}

// A min or max gets a margin slot once a comparison reads it, and only then.
TEST(DomainProcessor, GivesAMarginSlotToEachCapAComparisonReads) {
  const CompiledScript run = domain_run(
      "s = Spot(\"S\"); a = min(s, 0.05); b = max(s, 0.01); c = min(s, 0.02); "
      "if a >= 0.05 { } if a > 0.04 { } if c >= 0.02 { } x = b;");
  std::vector<std::size_t> margins;
  for (const Event& e : run.events.events()) collect_margins(e.root, margins);
  EXPECT_EQ(margins, (std::vector<std::size_t>{0, 1}));
  EXPECT_EQ(run.margin_count, 2u);
}

// A TARN over 60 dates: the target is found at every date, the coupons accrued before each
// cancelling against themselves.
TEST(DomainProcessor, FindsTheTargetOfALongTarn) {
  std::vector<CodedEvent> tarn{{Date(2025, 1, 2), "acc = 0; alive = 1;"}};
  for (int k = 1; k <= 60; ++k) {
    tarn.push_back({Date(2025, 1, 2) + k, "c = 0.25 * max(0.09 - Spot(\"S\"), 0); a = min(c, 0.05 - acc); "
                                          "if alive > 0.5 { if acc + a >= 0.05 { alive = 0; } acc = acc + a; }"});
  }
  const std::vector<std::optional<DifferenceShape>> found = shapes_of(compile_script(tarn));
  ASSERT_EQ(found.size(), 60u);
  for (std::size_t k = 0; k < found.size(); ++k) {
    SCOPED_TRACE(k);
    ASSERT_TRUE(found[k]);
    EXPECT_EQ(found[k]->kind, DifferenceShape::Kind::Capped);
    EXPECT_EQ(found[k]->offset, 0.0);
  }
}

}  // namespace corvane
