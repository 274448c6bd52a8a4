#include "scripting/passes/domain_processor.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/script_support.hpp"

namespace corvane {
namespace {

CompiledScript domain_run(std::string_view script) { return compile_script({{Date(2025, 1, 2), std::string(script)}}); }

// The constant differences written into the comparisons the transform left smoothed, in tree
// order.
std::vector<std::optional<double>> fixed_differences_of(const CompiledScript& run) {
  std::vector<std::optional<double>> found;
  for (const Event& e : run.events.events()) {
    for_each_node(e.root, [&](const Node& node) {
      if (is_comparison(node.kind()) && !node.crisp()) found.push_back(node.fixed_difference());
    });
  }
  return found;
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

// A smoothed comparison whose sides move alike carries the constant it compares, to rounding; one
// of numbers that move, a capped number among them, carries none.
TEST(DomainProcessor, WritesTheConstantDifferenceOfSidesThatMoveAlike) {
  const struct {
    std::string name;
    std::string script;
    std::optional<double> expected;
  } cases[] = {
      {"sides that cancel", "s = Spot(\"S\"); t = 0.05 - s; if s + t >= 0.05 { }", 0.0},
      {"a spread kept apart", "s = Spot(\"S\"); t = s + 0.0001; if t > s { }", 0.0001},
      {"a target met by what is left of it", "acc = Spot(\"A\"); a = 0.05 - acc; acc = acc + a; if acc >= 0.05 { }", 0.0},
      {"rate", "s = Spot(\"S\"); if s > 1.5 { }", std::nullopt},
      {"product of rates", "s = Spot(\"S\"); k = Spot(\"K\"); if s * k > 1.5 { }", std::nullopt},
      {"payment", "v = pays 100; if v > 50 { }", std::nullopt},
      {"capped number", "s = Spot(\"S\"); a = min(s + 1, 0.05); if a >= 0.05 { }", std::nullopt},
      {"a number an if changes", "s = Spot(\"S\"); a = 0.05 - s; if s > 1 { a = 0.05; } if s + a >= 0.05 { }", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::optional<double>> found = fixed_differences_of(domain_run(c.script));
    ASSERT_FALSE(found.empty());
    ASSERT_EQ(found.back().has_value(), c.expected.has_value());
    if (c.expected) {
      EXPECT_NEAR(*found.back(), *c.expected, 1e-15);
    }
  }
}

}  // namespace corvane
