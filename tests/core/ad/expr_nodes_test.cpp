/*
 * Checks what an assignment of an expression to a Dual writes to the tape: one node for the whole
 * right-hand side, with a predecessor and partial pair for each use of a recorded leaf, from left
 * to right. Tape::size() taken after the leaves exist isolates what the expression itself adds.
 * Further tests switch recording off and on around the leaves or the result, and the last one
 * repeats the check for operands with directional parts.
 */
#include "ad/expr_nodes.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ad/dual.hpp"
#include "ad/recording_fixture.hpp"
#include "utils/internal_fault.hpp"

namespace corvane {
namespace {

using ExprTest = testing::RecordingTest;

TEST_F(ExprTest, AWholeExpressionIsOneNodeWithItsLeavesInOrder) {
  const Dual a = 1.5;
  const Dual b = 2.0;
  const Dual c = 0.5;
  const std::size_t before = Tape::size();
  // b is used twice and so gets two pairs, 1 and 3, which are not merged. The partials are b = 2,
  // a = 1.5, exp(0.25) / 2 by the chain rule through c / 2, and -1.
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
  // The values run from 1.0 to 1.7, so min picks x[6] = 1.6 over 2.15 and max then picks x[7] =
  // 1.7. The leaves that lose, x[4] to x[6], still get their pairs, which keeps the count at
  // eight.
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
  // Leaves created while the tape is off have no node, and turning it on later does not give them
  // one. Only y is recorded, hence the size of 1.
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
  // With no node on y there is nowhere to start a sweep, and the call must raise the
  // NodeNotIndexed error.
  testing::expect_node_not_indexed([&] { y.backward_to_mark(); });
}

// An expression with a directed leaf is recorded in nested numbers: its value and partials
// are those of the nested arithmetic bit for bit, its value part is the plain one, and an
// assignment reads the number's old value for both, whether or not the tape records. A
// discarded directed operand is still a fault.
TEST_F(ExprTest, AnExpressionWithADirectedLeafIsRecordedInNestedNumbers) {
  const auto bits = [](const Fwd2& f) {
    return std::array<std::uint64_t, 4>{std::bit_cast<std::uint64_t>(v_part(f)), std::bit_cast<std::uint64_t>(d1_part(f)),
                                        std::bit_cast<std::uint64_t>(d2_part(f)), std::bit_cast<std::uint64_t>(d12_part(f))};
  };
  const double scale = 0.37 + 0.01 * static_cast<double>(Tape::size());  // known at run time only
  const Fwd2 xf = make_fwd2(0.8, 1.0, 0.5, 0.25);
  const Fwd2 wf = make_fwd2(1.9);
  for (const bool recording : {true, false}) {
    SCOPED_TRACE(recording ? "recording" : "not recording");
    Tape::start_recording();
    if (!recording) Tape::stop_recording();
    Dual x(xf);
    const Dual w = 1.9;
    const Dual y = exp(x * scale) / (x + w) - w * 2.0;
    EXPECT_EQ(bits(y.nested()), bits(exp(xf * scale) / (xf + wf) - wf * 2.0));
    EXPECT_EQ(std::bit_cast<std::uint64_t>(y.value()),
              std::bit_cast<std::uint64_t>(std::exp(0.8 * scale) / (0.8 + 1.9) - 1.9 * 2.0));
    EXPECT_EQ(y.has_node(), recording);

    // x is both read and overwritten. Its old value xf must supply the result and both partials of
    // x * x; a write to x before the partials are taken would change them.
    x = x * x + scale;
    EXPECT_EQ(bits(x.nested()), bits(xf * xf + scale));
    if (recording) {
      const TapeNode& node = *x.node();
      ASSERT_EQ(node.pair_count(), 2u);
      EXPECT_EQ(bits(node.partial(0)), bits(xf));
      EXPECT_EQ(bits(node.partial(1)), bits(xf));
    }
  }
  Tape::start_recording();
  // The mark moves here so that the rewind discards stale's node while the object itself lives on.
  Tape::set_mark();
  const Dual stale(xf);
  Tape::rewind_to_mark();
  EXPECT_THROW(Dual(stale * 2.0), InternalFault);
}

}  // namespace
}  // namespace corvane
