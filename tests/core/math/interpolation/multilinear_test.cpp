/*
 * Checks interpolation over scattered nodes in two and three dimensions, where nodes sharing a
 * first coordinate form a line that is solved first and the lines are then blended. The early
 * tests go through the bilinear and trilinear wrappers and treat an empty optional as the answer
 * for unusable nodes, bad queries or points refused by the policy. The sensitivity tests then look
 * at the derivatives and at how much is recorded on the tape. The last two hold the faster routes,
 * nodes prepared once and lines searched through a hint, to exact equality with the plain route.
 */
#include "math/interpolation/multilinear.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <type_traits>
#include <vector>

#include "math/interpolation/bilinear.hpp"
#include "math/interpolation/trilinear.hpp"
#include "math/scalar_testing.hpp"
#include "support/non_finite.hpp"

namespace corvane {
namespace {

constexpr auto kFlat = ExtrapolationPolicy::Flat;
constexpr auto kReject = ExtrapolationPolicy::Reject;

template <class T>
class MultilinearTest : public ::testing::Test {
 protected:
  // Only the node value is lifted to the scalar type; the coordinates stay plain doubles, so no
  // derivative is taken with respect to them.
  static std::vector<BilinearPoint<T>> points(const std::vector<std::array<double, 3>>& rows) {
    std::vector<BilinearPoint<T>> result;
    for (const auto& [first, second, value] : rows) result.push_back({first, second, T(value)});
    return result;
  }
  // Keeps "no answer" apart from every number by returning an empty optional, so a test can
  // compare value and absence in one EXPECT_EQ.
  static std::optional<double> at(const std::vector<std::array<double, 3>>& rows, double first, double second,
                                  ExtrapolationPolicy policy) {
    const auto result = BilinearInterpolator<T>::interpolate_with_extrapolation(points(rows), first, second, policy);
    if (!result) return std::nullopt;
    return value(*result);
  }
};
TYPED_TEST_SUITE(MultilinearTest, ScalarTypes);

TYPED_TEST(MultilinearTest, BlendsAFullGridAndStaysOnGridLines) {
  // The values follow 1 + 2 * first + second, so results can be checked by hand: (0.5, 0.5) gives
  // 1 + 1 + 0.5 = 2.5. Under the flat policy (2, 0.5) is clamped to (1, 0.5) and gives 3.5. These
  // fractions are exact in binary, which is why the comparison can be exact.
  const std::vector<std::array<double, 3>> grid{{0, 0, 1}, {0, 1, 2}, {1, 0, 3}, {1, 1, 4}};
  const struct {
    double first;
    double second;
    ExtrapolationPolicy policy;
    std::optional<double> expected;
  } cases[] = {
      {0.5, 0.5, kReject, 2.5}, {0.0, 0.25, kReject, 1.25}, {1.0, 1.0, kReject, 4.0},  {0.25, 0.0, kReject, 1.5},
      {2.0, 0.5, kReject, {}},  {2.0, 0.5, kFlat, 3.5},      {-1.0, -1.0, kFlat, 1.0}, {0.5, 7.0, kFlat, 3.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + ", " + std::to_string(c.second));
    EXPECT_EQ(TestFixture::at(grid, c.first, c.second, c.policy), c.expected);
  }
}

TYPED_TEST(MultilinearTest, EachLineUsesItsOwnNodes) {
  // Expiry 1 carries keys {0, 1}; expiry 2 only key 0.
  const std::vector<std::array<double, 3>> ragged{{1, 0, 10}, {1, 1, 20}, {2, 0, 30}};
  // The line at 1 gives 15 for key 0.5. The line at 2 has no node there and holds its 30 flat, so
  // halfway between the two is 22.5.
  EXPECT_EQ(TestFixture::at(ragged, 1.5, 0.5, kFlat), 22.5);
  // One line that cannot answer the key leaves the whole query without a value; the other line is
  // not used alone.
  EXPECT_EQ(TestFixture::at(ragged, 1.5, 0.5, kReject), std::nullopt);
  EXPECT_EQ(TestFixture::at(ragged, 1.5, 0.0, kReject), 20.0);
  EXPECT_EQ(TestFixture::at(ragged, 3.0, 0.5, kFlat), 30.0);
}

TYPED_TEST(MultilinearTest, NodeOrderDoesNotMatter) {
  // The line at 2 has a single node, so the query blends a proper interpolation, 3.4, with a value
  // held flat, 7: 3.4 + 0.3 * 3.6 = 4.48.
  std::vector<std::array<double, 3>> nodes{{0, 0, 1}, {0, 1, 2}, {1, 0, 3}, {1, 1, 4}, {2, 0.5, 7}};
  const auto expected = TestFixture::at(nodes, 1.3, 0.4, kFlat);
  ASSERT_TRUE(expected.has_value());
  // std::next_permutation returns false once it wraps round to sorted order, so starting sorted is
  // what makes the loop visit all 120 orders.
  std::sort(nodes.begin(), nodes.end());
  do {
    EXPECT_EQ(TestFixture::at(nodes, 1.3, 0.4, kFlat), expected);
  } while (std::next_permutation(nodes.begin(), nodes.end()));
}

TYPED_TEST(MultilinearTest, UnusableNodesOrQueriesGiveNoValue) {
  const struct {
    const char* name;
    std::vector<std::array<double, 3>> nodes;
    double first;
    double second;
  } cases[] = {
      {"no nodes", {}, 0.0, 0.0},
      {"duplicate nodes", {{0, 0, 1}, {1, 1, 2}, {0, 0, 3}}, 0.5, 0.5},
      {"negative and positive zero", {{0, -0.0, 1}, {0, 0.0, 3}, {1, 0, 2}}, 0.5, 0.0},
      {"NaN node value", {{0, 0, kNaN}, {1, 0, 1}}, 0.5, 0.0},
      {"infinite node coordinate", {{0, 0, 1}, {kInf, 0, 1}}, 0.5, 0.0},
      {"NaN query", {{0, 0, 1}, {1, 0, 1}}, kNaN, 0.0},
      {"infinite query", {{0, 0, 1}, {1, 0, 1}}, 0.5, -kInf},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TestFixture::at(c.nodes, c.first, c.second, kFlat), std::nullopt);
  }
}

TYPED_TEST(MultilinearTest, ASingleNodeAnswersOnlyItselfUnlessFlat) {
  const std::vector<std::array<double, 3>> single{{1, 2, 5}};
  // Under the reject policy a lone node covers just its own point, in both coordinates; flat
  // spreads its value everywhere.
  EXPECT_EQ(TestFixture::at(single, 1, 2, kReject), 5.0);
  EXPECT_EQ(TestFixture::at(single, 1, 2.5, kReject), std::nullopt);
  EXPECT_EQ(TestFixture::at(single, 0, 9, kFlat), 5.0);
}

TYPED_TEST(MultilinearTest, TrilinearReproducesAnAffineFunctionInsideAndClampsOutside) {
  using T = TypeParam;
  // A function linear in each coordinate is reproduced by trilinear blending whatever the node
  // spacing, so uneven axes can be used and any difference beyond rounding is an error in the
  // weights or in the choice of cell.
  const auto f = [](double a, double b, double c) { return 1.0 + 2.0 * a - 3.0 * b + 0.5 * c; };
  std::vector<TrilinearPoint<T>> points;
  for (const double a : {0.5, 1.0, 2.0}) {
    for (const double b : {1.0, 5.0, 10.0}) {
      for (const double c : {-0.01, 0.0, 0.01}) points.push_back({a, b, c, T(f(a, b, c))});
    }
  }
  const auto at = [&](double a, double b, double c, ExtrapolationPolicy policy) -> std::optional<double> {
    const auto result = TrilinearInterpolator<T>::interpolate_with_extrapolation(points, a, b, c, policy);
    if (!result) return std::nullopt;
    return value(*result);
  };
  EXPECT_NEAR(*at(0.7, 2.0, 0.004, kReject), f(0.7, 2.0, 0.004), 1e-14);
  EXPECT_NEAR(*at(1.5, 7.5, -0.005, kReject), f(1.5, 7.5, -0.005), 1e-14);
  EXPECT_EQ(at(3.0, 2.0, 0.0, kReject), std::nullopt);
  // All three coordinates are outside, and each is clamped to its own last node: (3, 20, 0.02) is
  // answered as (2, 10, 0.01).
  EXPECT_NEAR(*at(3.0, 20.0, 0.02, kFlat), f(2.0, 10.0, 0.01), 1e-14);
}

TEST(MultilinearSensitivities, BlendWeightsReachTheNodeValues) {
  // (0.25, 0.5) in the unit cell: weights (1 - 0.25)(1 - 0.5) etc. on the four corners.
  const std::vector<std::array<double, 2>> corners{{0, 0}, {0, 1}, {1, 0}, {1, 1}};
  const std::vector<double> values{1.0, 2.0, 3.0, 4.0};
  // Generic in the element type, so the same code runs on doubles for the finite differences and
  // on duals for the derivatives. The query is inside the cell, so dereferencing the result is
  // valid under the reject policy.
  const auto interpolate_at = [&](auto values_span) {
    using T = std::remove_cvref_t<decltype(values_span[0])>;
    std::vector<MultilinearNode<2, T>> nodes;
    for (std::size_t i = 0; i < corners.size(); ++i) nodes.push_back({corners[i], values_span[i]});
    return *multilinear_interpolate<2, T>({0.25, 0.5}, std::move(nodes), kReject);
  };
  expect_sensitivities_match_finite_differences(
      [&](std::span<const double> v) { return interpolate_at(v); },
      [&](std::span<const Dual> v) { return interpolate_at(v); }, values, 1e-9);

  const RecordingTape tape;
  // The duals are created after the tape is opened, so the backward sweep from the result can
  // leave adjoints on them.
  const auto duals = scalars<Dual>(values);
  const Dual inside = interpolate_at(std::span<const Dual>(duals));
  inside.backward_to_mark();
  // The adjoint of a node value is its blend weight: 0.75 * 0.5 = 0.375 for corner (0, 0) and 0.25
  // * 0.5 = 0.125 for corner (1, 1).
  EXPECT_DOUBLE_EQ(v_part(duals[0].adjoint()), 0.375);
  EXPECT_DOUBLE_EQ(v_part(duals[3].adjoint()), 0.125);
}

TEST(MultilinearSensitivities, ACellRecordsThreeBlendsAndANodeNone) {
  const RecordingTape tape;
  std::vector<MultilinearNode<2, Dual>> nodes;
  for (const auto& [a, b, v] : std::vector<std::array<double, 3>>{{0, 0, 1}, {0, 1, 2}, {1, 0, 3}, {1, 1, 4}}) {
    nodes.push_back({{a, b}, Dual(v)});
  }
  // Taken after the nodes are built, so that nothing recorded for them is counted. The cell then
  // needs one blend on each of its two lines and one between the lines.
  const std::size_t before = Tape::size();
  (void)multilinear_interpolate<2, Dual>({0.5, 0.5}, nodes, kReject);
  EXPECT_EQ(Tape::size(), before + 3);
  (void)multilinear_interpolate<2, Dual>({1.0, 0.0}, nodes, kReject);
  // The second query falls on a node and must return its value without recording anything, so the
  // size is the same as after the first.
  EXPECT_EQ(Tape::size(), before + 3);
}

// Nodes prepared once answer every query as the one-shot function does, bit for bit,
// whatever order the nodes came in.
TEST(MultilinearPrepared, AnswersExactlyAsTheOneShotInterpolation) {
  std::vector<MultilinearNode<3, Dual>> nodes;
  for (const double e : {2.0, 0.5, 1.0}) {
    for (const double t : {10.0, 5.0}) {
      for (const double k : {0.01, -0.0, -0.01}) {
        nodes.push_back({{e, t, k}, Dual::constant(0.01 + 0.001 * e + 0.0003 * t + 0.1 * k * k)});
      }
    }
  }
  // Preparation works in place, so it gets a copy and the one-shot function keeps the nodes in
  // their jumbled order.
  auto prepared = nodes;
  ASSERT_TRUE((prepare_multilinear_nodes<3, Dual>(prepared)));
  for (const auto policy : {kFlat, kReject}) {
    for (const double e : {0.1, 0.5, 0.77, 1.0, 1.3, 3.0}) {
      for (const double t : {1.0, 5.0, 7.3, 12.0}) {
        // The keys lie below, on, between and above the nodes, and NaN must give no value by
        // either route. The query 0.0 also has to find the node stored at -0.0.
        for (const double k : {-0.02, -0.01, 0.0, 0.004, 0.01, 0.03, kNaN}) {
          const std::array<double, 3> q{e, t, k};
          const auto once = multilinear_interpolate<3, Dual>(q, nodes, policy);
          const auto again = interpolate_prepared<3, Dual>(q, prepared, policy);
          ASSERT_EQ(once.has_value(), again.has_value());
          if (once) {
            EXPECT_EQ(once->value(), again->value());
          }
        }
      }
    }
  }
  auto clash = nodes;
  clash.push_back({{1.0, 5.0, 0.0}, Dual::constant(0.2)});  // -0 and +0 are one coordinate
  EXPECT_FALSE((prepare_multilinear_nodes<3, Dual>(clash)));
}

// Lines looked up through one hint answer as the prepared nodes do, bit for bit, whether
// the lines carry their own keys or share them, the first coordinate grows, repeats, falls
// back or leaves the nodes, the key stays or changes, and the hint passes between lines.
TEST(MultilinearLines, AnswerThroughAHintAsThePreparedNodesDo) {
  // Puts the lines at first coordinates 0.5, 1.0, 1.5 and so on, prepares the nodes as duals and
  // then copies them into plain doubles in the prepared order.
  const auto prepared = [](const std::vector<std::vector<double>>& keys_by_line) {
    std::vector<MultilinearNode<2, Dual>> nodes;
    for (std::size_t e = 0; e < keys_by_line.size(); ++e) {
      for (const double k : keys_by_line[e]) {
        nodes.push_back({{0.5 * static_cast<double>(e + 1), k}, Dual::constant(0.1 + 0.01 * static_cast<double>(e) + k * k)});
      }
    }
    EXPECT_TRUE((prepare_multilinear_nodes<2, Dual>(nodes)));
    std::vector<MultilinearNode<2, double>> plain;
    for (const auto& node : nodes) plain.push_back({node.coordinates, node.value.value()});
    return plain;
  };
  // The first set gives every line its own keys; the other two repeat the same keys on all lines,
  // with three lines and with two.
  const std::vector<MultilinearNode<2, double>> node_sets[] = {
      prepared({{0.9, 1.0, 1.2}, {1.0, 1.1}, {0.8, 1.0, 1.3, 1.5}}),
      prepared({{0.9, 1.0, 1.2}, {0.9, 1.0, 1.2}, {0.9, 1.0, 1.2}}),
      prepared({{0.8, 1.1, 1.4}, {0.8, 1.1, 1.4}})};
  const MultilinearLines lines[] = {MultilinearLines(node_sets[0]), MultilinearLines(node_sets[1]),
                                    MultilinearLines(node_sets[2])};
  // The order matters, because the hint carries over from one query to the next: the values climb,
  // repeat 0.6, drop back from 2.0 to 0.7, and leave the nodes at both ends.
  const double firsts[] = {0.1, 0.5, 0.6, 0.6, 1.0, 1.2, 1.5, 2.0, 0.7, 1.4, 0.5, 3.0, 0.2, kInf, 1.1};
  const double keys[] = {0.7, 0.9, 0.95, 1.0, 1.25, 1.6, kNaN};
  for (const auto policy : {kFlat, kReject}) {
    // This hint outlives the loop over the sets, while "kept" starts fresh for each set and serves
    // only that set.
    MultilinearLineHint alternating;
    for (std::size_t set = 0; set < 3; ++set) {
      MultilinearLineHint kept;
      for (const double key : keys) {
        for (const double first : firsts) {
          SCOPED_TRACE(::testing::Message() << "set " << set << ", first " << first << ", key " << key);
          const std::array<double, 2> q{first, key};
          const auto expected = interpolate_prepared<2, double>(q, node_sets[set], policy);
          const auto through = [&](MultilinearLineHint& hint) -> std::optional<double> {
            double out = 0.0;
            if (!lines[set].interpolate(q, node_sets[set], policy, hint, out)) return std::nullopt;
            return out;
          };
          EXPECT_EQ(through(kept), expected);
          const std::size_t other = (set + 1) % 3;
          double elsewhere = 0.0;
          (void)lines[other].interpolate(q, node_sets[other], policy, alternating, elsewhere);
          EXPECT_EQ(through(alternating), expected);
        }
      }
    }
  }
}

}  // namespace
}  // namespace corvane
