/*
 * Checks the shape of the lattice without mean reversion, where nothing limits its spread: each
 * step adds one node at either end.
 */
#include "pricers/fixedincome/callable/hull_white_tree.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "hull_white_tree_test_inputs.hpp"
#include "pricers/fixedincome/callable/hull_white_tree_by_operation.hpp"

namespace corvane {
namespace {

using namespace lattice_testing;

TEST(HullWhiteTree, WithoutMeanReversionStepIHasTwoIPlusOneNodes) {
  const std::uint64_t steps = 40;
  const double dt = 0.1;
  const std::vector<double> v = variances(0.01, 0.0, steps, dt);
  const HullWhiteTransitions<double> lattice = lattice_transitions<double>(v, 0.0, dt, kMaxTreeNodes);
  for (std::uint64_t i = 0; i <= steps; ++i) {
    EXPECT_EQ(lattice.nodes(i), 2 * i + 1) << i;
    EXPECT_EQ(lattice.first_node[i], -static_cast<std::int64_t>(i));
  }
  // The total includes the root: summing 2i + 1 for i from 0 to 40 gives 41 * 41 = 1681 nodes.
  EXPECT_EQ(tree_node_count(v, 0.0, dt, kMaxTreeNodes), std::optional<std::uint64_t>((steps + 1) * (steps + 1)));
}

}  // namespace
}  // namespace corvane
