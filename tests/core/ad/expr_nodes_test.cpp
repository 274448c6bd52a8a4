#include "ad/expr_nodes.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ad/dual.hpp"
#include "ad/recording_fixture.hpp"

namespace corvane {
namespace {

using ExprTest = testing::RecordingTest;

TEST_F(ExprTest, AWholeExpressionIsOneNodeWithItsLeavesInOrder) {
  const Dual a = 1.5;
  const Dual b = 2.0;
  const Dual c = 0.5;
  const std::size_t before = Tape::size();
  const Dual y = a * b + exp(c / 2.0) - b;
  ASSERT_EQ(Tape::size(), before + 1);
  const TapeNode& node = *y.node();
  ASSERT_EQ(node.pair_count(), 4u);
  EXPECT_EQ(node.predecessor(0), a.node());
  EXPECT_EQ(node.predecessor(1), b.node());
  EXPECT_EQ(node.predecessor(2), c.node());
  EXPECT_EQ(node.predecessor(3), b.node());
  EXPECT_DOUBLE_EQ(v_part(node.partial(0)), 2.0);
  EXPECT_DOUBLE_EQ(v_part(node.partial(1)), 1.5);
  EXPECT_DOUBLE_EQ(v_part(node.partial(2)), std::exp(0.25) / 2.0);
  EXPECT_DOUBLE_EQ(v_part(node.partial(3)), -1.0);
}

TEST_F(ExprTest, ASquareRecordsTwoPairsForTheSameLeafAndTheSweepAddsBoth) {
  const Dual x = 3.0;
  const Dual y = x * x;
  ASSERT_EQ(y.node()->pair_count(), 2u);
  EXPECT_EQ(y.node()->predecessor(0), x.node());
  EXPECT_EQ(y.node()->predecessor(1), x.node());
  y.backward_to_mark();
  EXPECT_DOUBLE_EQ(v_part(x.adjoint()), 6.0);
}

TEST_F(ExprTest, AnEightLeafExpressionKeepsFourPairsInlineAndFourInOverflowInLeafOrder) {
  std::vector<Dual> x;
  for (int i = 0; i < 8; ++i) x.emplace_back(1.0 + 0.1 * i);
  const Dual y = x[0] + (x[1] - x[2]) / x[3] * max(min(x[4] + x[5] * 0.5, x[6]), x[7]);
  const TapeNode& node = *y.node();
  ASSERT_EQ(node.pair_count(), 8u);
  EXPECT_EQ(node.overflow_count(), 4u);
  for (std::uint32_t k = 0; k < 8; ++k) EXPECT_EQ(node.predecessor(k), x[k].node()) << k;
}

TEST_F(ExprTest, ConstantsNeverBecomeNodesNorPairs) {
  const Dual a = 2.0;
  const std::size_t before = Tape::size();
  const Dual y = a * 3.0 + 4.0 / a - 1.0;
  EXPECT_EQ(Tape::size(), before + 1);
  EXPECT_EQ(y.node()->pair_count(), 2u);
}

TEST_F(ExprTest, AnExpressionWithoutTapeLeavesRecordsANodeWithoutPairs) {
  Tape::stop_recording();
  const Dual a = 2.0;
  const Dual b = 3.0;
  Tape::start_recording();
  ASSERT_FALSE(a.has_node());
  const Dual y = a + b * 2.0;
  ASSERT_TRUE(y.has_node());
  EXPECT_TRUE(y.node()->is_leaf());
  EXPECT_EQ(Tape::size(), 1u);
}

TEST_F(ExprTest, RecordingOffGivesTheValueAndNoNode) {
  const Dual a = 2.0;
  const Dual b = 5.0;
  Tape::stop_recording();
  const std::size_t before = Tape::size();
  const Dual y = a + b;
  EXPECT_EQ(y.value(), 7.0);
  EXPECT_FALSE(y.has_node());
  EXPECT_EQ(Tape::size(), before);
  testing::expect_node_not_indexed([&] { y.backward_to_mark(); });
}

}  // namespace
}  // namespace corvane
