#include "scripting/passes/domain_processor.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/script_support.hpp"

namespace corvane {
namespace {

CompiledScript domain_run(std::string_view script) { return compile_script({{Date(2025, 1, 2), std::string(script)}}); }

// The points written into every comparison, or only those the path reaches.
void collect_points(const Node& node, std::vector<std::optional<ThresholdPoints>>& out, bool reached_only = true) {
  if (is_comparison(node.kind()) && !(reached_only && node.crisp())) out.push_back(node.threshold_points());
  for (const Node& child : node.children()) collect_points(child, out, reached_only);
  if (node.kind() == NodeKind::Index || node.kind() == NodeKind::For) collect_points(node.operand(), out, reached_only);
}

// What the analysis wrote into the last comparison of the script that the path reaches.
std::optional<ThresholdPoints> last_points(std::string_view script) {
  const CompiledScript run = domain_run(script);
  std::vector<std::optional<ThresholdPoints>> found;
  for (const Event& e : run.events.events()) collect_points(e.root, found);
  return found.empty() ? std::nullopt : found.back();
}

std::vector<double> constants_of(const Domain& d) {
  std::vector<double> out;
  for (const LinearForm& f : d.forms()) {
    if (f.is_constant()) out.push_back(f.constant);
  }
  return out;
}

ThresholdPoints points(bool only_points, bool at_zero, std::optional<double> below, std::optional<double> above) {
  return {only_points, at_zero, below, above};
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
      // Every value a count can hold answers alike, or not.
      {"s = Spot(\"S\"); n = 0; if s > 1 { n = n + 1; } if n >= 0 { }", AlwaysTrue},
      {"s = Spot(\"S\"); n = 0; if s > 1 { n = n + 1; } if n > 1 { }", AlwaysFalse},
      {"s = Spot(\"S\"); n = 0; if s > 1 { n = n + 1; } if n >= 1 { }", Open},
      // A number equal to itself whatever it is, but only up to rounding: not decided.
      {"s = Spot(\"S\"); t = 0.05 - s; if s + t >= 0.05 { }", Open},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    const CompiledScript run = domain_run(c.script);
    ASSERT_FALSE(run.decisions.empty());
    EXPECT_EQ(run.decisions.back(), c.decision);
  }
}

// After an open if a variable holds what either branch leaves; one value is a known number.
TEST(DomainProcessor, AnOpenIfLeavesAVariableWhatEitherBranchLeaves) {
  const struct {
    std::string_view script;
    std::vector<double> values;
  } cases[] = {
      {"s = Spot(\"STOCK1\"); if s > 1 { x = 1; } else { x = 1; }", {1.0}},
      {"s = Spot(\"STOCK1\"); if s > 1 { x = 1; } else { x = 2; }", {1.0, 2.0}},
      {"s = Spot(\"STOCK1\"); x = 1; if s > 1 { x = 1; }", {1.0}},
      {"s = Spot(\"STOCK1\"); x = 0; if s > 1 { x = 1; }", {0.0, 1.0}},
      {"s = Spot(\"STOCK1\"); x = 0; if s > 1 { x = x + 1; } if s > 2 { x = x + 1; } x = 2 * x - 1;", {-1.0, 1.0, 3.0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    const CompiledScript run = domain_run(c.script);
    const Domain& x = run.domains[1];
    EXPECT_EQ(constants_of(x), c.values);
    EXPECT_EQ(x.forms().size(), c.values.size());
    EXPECT_EQ(x.known().has_value(), c.values.size() == 1);
  }
}

// A loop body runs any number of times, so nothing it changes can be known after it.
TEST(DomainProcessor, NothingALoopChangesPassesAsKnown) {
  const CompiledScript run = domain_run("x = 0; for i in range(1, 3) { x = x + 1; } y = x;");
  EXPECT_FALSE(run.domains[0].known());
  EXPECT_FALSE(run.domains[2].known());
  EXPECT_TRUE(constants_of(run.domains[2]).empty());
}

// Where the difference of each smoothed comparison can sit exactly: on the points of a count
// or of constants set in a branch, on a cap or a floor, on a target that a capped last coupon
// reaches; and nowhere for rates, their sums and products, payments, and what a loop changes.
TEST(DomainProcessor, FindsWhereASmoothedComparisonCanSitOnItsThreshold) {
  const std::string_view count = "s = Spot(\"S\"); n = 0; if s > 0 { n = n + 1; } ";
  const struct {
    std::string name;
    std::string script;
    ThresholdPoints expected;
  } cases[] = {
      {"count >=", std::string(count) + "if n >= 1 { }", points(true, true, -1.0, std::nullopt)},
      {"count >", std::string(count) + "if n > 1 { }", points(true, true, -1.0, std::nullopt)},
      {"count ==", std::string(count) + "if n == 1 { }", points(true, true, -1.0, std::nullopt)},
      {"count !=", std::string(count) + "if n != 1 { }", points(true, true, -1.0, std::nullopt)},
      {"count against a number between its values", std::string(count) + "if n >= 0.5 { }",
       points(true, false, -0.5, 0.5)},
      {"cap", "s = Spot(\"S\"); a = min(s + 1, 0.05); if a >= 0.05 { }", points(false, true, std::nullopt, std::nullopt)},
      {"floor, < turned round", "s = Spot(\"S\"); a = max(s - 1, 0.02); if a < 0.02 { }",
       points(false, true, std::nullopt, std::nullopt)},
      {"constant set in a branch", "s = Spot(\"S\"); n = 0; if s > 0 { n = 2; } if n <= 2 { }",
       points(true, true, std::nullopt, 2.0)},
      {"constant next to the threshold", "s = Spot(\"S\"); n = 0; if s > 0 { n = 3; } if n > 2.99 { }",
       points(true, false, -2.99, 3.0 - 2.99)},
      {"cap scaled by a path-free number", "s = Spot(\"S\"); tau = 0.25; c = tau * min(s, 0.04); if c >= 0.01 { }",
       points(false, true, std::nullopt, std::nullopt)},
      {"target reached by a capped last coupon",
       "acc = Spot(\"A\"); c = 0.25 * Spot(\"S\"); a = min(c, 0.05 - acc); if acc + a >= 0.05 { }",
       points(false, true, std::nullopt, std::nullopt)},
      {"cap that is a number of a loop",
       "s = Spot(\"S\"); for i in range(1, 2) { k = 0.01 * i; a = min(s, k); if a >= k { } }",
       points(false, true, std::nullopt, std::nullopt)},
      {"rate", "s = Spot(\"S\"); if s > 1.5 { }", ThresholdPoints{}},
      {"sum of rates", "s = Spot(\"S\"); k = Spot(\"K\"); if s + k > 1.5 { }", ThresholdPoints{}},
      {"product of rates", "s = Spot(\"S\"); k = Spot(\"K\"); if s * k > 1.5 { }", ThresholdPoints{}},
      {"payment", "v = pays 100; if v > 50 { }", ThresholdPoints{}},
      {"rate beside a cap out of reach", "s = Spot(\"S\"); a = min(s, 0.05); if a > 0.04 { }",
       points(false, false, std::nullopt, 0.05 - 0.04)},
      {"count kept in a loop", "s = Spot(\"S\"); n = 0; for i in range(1, 3) { if s > i { n = n + 1; } } if n >= 2 { }",
       ThresholdPoints{}},
      {"statistics of one array", "a = [Spot(\"S\"), 1]; if a.mean() >= a.std() { }", ThresholdPoints{}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<ThresholdPoints> found = last_points(c.script);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->only_points, c.expected.only_points);
    EXPECT_EQ(found->at_zero, c.expected.at_zero);
    EXPECT_EQ(found->below, c.expected.below);
    EXPECT_EQ(found->above, c.expected.above);
  }
}

// A comparison of numbers the same on every path is decided exactly and needs no points.
TEST(DomainProcessor, WritesNoPointsIntoAComparisonDecidedExactly) {
  const CompiledScript run = domain_run("n = 0; for i in range(1, 3) { if i >= 2 { n = n + 1; } }");
  std::vector<std::optional<ThresholdPoints>> found;
  for (const Event& e : run.events.events()) collect_points(e.root, found, false);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_FALSE(found.front().has_value());
}

// Counts across events, and the TARN's target however many coupons came before: the values a
// domain holds stay bounded, and what the comparisons need survives the bound.
TEST(DomainProcessor, KeepsThePointsOfLongCountsAndTargetsWithinItsBound) {
  std::vector<CodedEvent> snowball{{Date(2025, 1, 2), "n = 0; alive = 1;"}};
  std::vector<CodedEvent> tarn{{Date(2025, 1, 2), "acc = 0; alive = 1;"}};
  for (int k = 1; k <= 60; ++k) {
    snowball.push_back({Date(2025, 1, 2) + k, "s = Spot(\"S\"); if alive > 0.5 { if s < 1 { n = n + 1; } } "
                                              "if alive > 0.5 and n >= 3 { alive = 0; }"});
    tarn.push_back({Date(2025, 1, 2) + k, "c = 0.25 * max(0.09 - Spot(\"S\"), 0); a = min(c, 0.05 - acc); "
                                          "if alive > 0.5 { if acc + a >= 0.05 { alive = 0; } acc = acc + a; }"});
  }
  const auto last_of = [](const std::vector<CodedEvent>& coded) {
    const CompiledScript run = compile_script(coded);
    for (const Domain& d : run.domains) EXPECT_LE(d.forms().size(), Domain::kMaxForms);
    std::vector<std::optional<ThresholdPoints>> found;
    for (const Event& e : run.events.events()) collect_points(e.root, found);
    return found.back();
  };
  // The count after 60 fixings takes 61 values; n >= 3 ramps from 2 to 3.
  EXPECT_EQ(last_of(snowball), points(true, true, -1.0, 1.0));
  // The accrued coupons are spread over the paths, and sit on the target once it is reached.
  const std::optional<ThresholdPoints> target = last_of(tarn);
  ASSERT_TRUE(target.has_value());
  EXPECT_FALSE(target->only_points);
  EXPECT_TRUE(target->at_zero);
  // 70 smoothed increments: more values than a domain holds, so the count is any number.
  std::string script = "s = Spot(\"S\"); n = 0; ";
  for (int k = 0; k < 70; ++k) script += "if s > " + std::to_string(k) + " { n = n + 1; } ";
  const std::optional<ThresholdPoints> beyond = last_points(script + "if n >= 3 { }");
  ASSERT_TRUE(beyond.has_value());
  EXPECT_EQ(*beyond, ThresholdPoints{});
}

}  // namespace corvane
