#include "ad/dual.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <latch>
#include <thread>
#include <vector>

#include "ad/recording_fixture.hpp"
#include "utils/internal_fault.hpp"

namespace corvane {
namespace {

using DualTest = testing::RecordingTest;
using testing::expect_node_not_indexed;

TEST_F(DualTest, APlainNumberIsANewLeafWhileRecordingAndAConstantOtherwise) {
  const Dual recorded = 1.5;
  EXPECT_TRUE(recorded.has_node());
  EXPECT_TRUE(recorded.node()->is_leaf());
  Tape::stop_recording();
  const Dual constant = 1.5;
  EXPECT_FALSE(constant.has_node());
  const Dual default_made;
  EXPECT_FALSE(default_made.has_node());
  EXPECT_EQ(default_made.value(), 0.0);
}

TEST_F(DualTest, PutOnTapeGivesAFreshLeafOrClearsTheNode) {
  const Dual a = 2.0;
  Dual b = a * 3.0;
  const TapeNode* product = b.node();
  b.put_on_tape();
  EXPECT_NE(b.node(), product);
  EXPECT_TRUE(b.node()->is_leaf());
  EXPECT_EQ(b.value(), 6.0);
  Tape::stop_recording();
  b.put_on_tape();
  EXPECT_FALSE(b.has_node());
  EXPECT_EQ(b.value(), 6.0);
}

TEST_F(DualTest, CopiesShareOneNode) {
  const Dual a = 2.0;
  const Dual copy = a;
  const Dual y = copy * 5.0;
  y.backward_to_mark();
  EXPECT_EQ(copy.node(), a.node());
  EXPECT_EQ(v_part(a.adjoint()), 5.0);
}

TEST_F(DualTest, AssigningFormsRecordOneNodeWithTheLeftPairFirst) {
  const Dual a = 3.0;
  const Dual b = 4.0;
  const struct {
    const char* name;
    Dual (*apply)(Dual, const Dual&);
    double value;
    double partial_left;
    double partial_right;
  } cases[] = {
      {"+=", [](Dual x, const Dual& y) { return x += y; }, 7.0, 1.0, 1.0},
      {"-=", [](Dual x, const Dual& y) { return x -= y; }, -1.0, 1.0, -1.0},
      {"*=", [](Dual x, const Dual& y) { return x *= y; }, 12.0, 4.0, 3.0},
      {"/=", [](Dual x, const Dual& y) { return x /= y; }, 0.75, 0.25, -3.0 / 16.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t before = Tape::size();
    const Dual r = c.apply(a, b);
    EXPECT_EQ(Tape::size(), before + 1);
    EXPECT_DOUBLE_EQ(r.value(), c.value);
    const TapeNode& node = *r.node();
    ASSERT_EQ(node.pair_count(), 2u);
    EXPECT_EQ(node.predecessor(0), a.node());
    EXPECT_EQ(node.predecessor(1), b.node());
    EXPECT_DOUBLE_EQ(v_part(node.partial(0)), c.partial_left);
    EXPECT_DOUBLE_EQ(v_part(node.partial(1)), c.partial_right);
  }
}

TEST_F(DualTest, AddingAnExpressionInPlaceRecordsTheLeftPairThenTheExpressionLeaves) {
  Dual x = 1.0;
  const Dual a = 2.0;
  const Dual b = 3.0;
  const Dual c = 4.0;
  const TapeNode* left = x.node();
  x += a * b / c;
  const TapeNode& node = *x.node();
  ASSERT_EQ(node.pair_count(), 4u);
  EXPECT_EQ(node.predecessor(0), left);
  EXPECT_EQ(node.predecessor(1), a.node());
  EXPECT_EQ(node.predecessor(2), b.node());
  EXPECT_EQ(node.predecessor(3), c.node());
  EXPECT_DOUBLE_EQ(x.value(), 2.5);
}

// A number without node (a constant) inside a formula gives the node no pair: the pairs are
// those of the leaves with nodes, in leaf order, each with its own partial, wherever the
// constants stand among them.
TEST_F(DualTest, ConstantLeavesOfAFormulaGiveItsNodeNoPair) {
  const Dual a = 2.0;
  const Dual b = 3.0;
  const Dual k = Dual::constant(5.0);
  struct Pair {
    const Dual* leaf;
    double partial;
  };
  const struct {
    const char* name;
    Dual (*apply)(const Dual&, const Dual&, const Dual&);
    double value;
    std::vector<Pair> pairs;
  } cases[] = {
      {"constant first", [](const Dual& x, const Dual& y, const Dual& c) -> Dual { return c * x - y; }, 7.0,
       {{&a, 5.0}, {&b, -1.0}}},
      {"constant between", [](const Dual& x, const Dual& y, const Dual& c) -> Dual { return x / c + y * x; }, 6.4,
       {{&a, 0.2}, {&b, 2.0}, {&a, 3.0}}},
      {"constant last", [](const Dual& x, const Dual& y, const Dual& c) -> Dual { return x * y - c; }, 1.0,
       {{&a, 3.0}, {&b, 2.0}}},
      {"one leaf with a node", [](const Dual& x, const Dual&, const Dual& c) -> Dual { return c * c + x; }, 27.0,
       {{&a, 1.0}}},
      {"no leaf with a node", [](const Dual&, const Dual&, const Dual& c) -> Dual { return c * c; }, 25.0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Dual r = c.apply(a, b, k);
    EXPECT_DOUBLE_EQ(r.value(), c.value);
    ASSERT_TRUE(r.has_node());
    const TapeNode& node = *r.node();
    ASSERT_EQ(node.pair_count(), c.pairs.size());
    for (std::uint32_t i = 0; i < c.pairs.size(); ++i) {
      EXPECT_EQ(node.predecessor(i), c.pairs[i].leaf->node());
      EXPECT_DOUBLE_EQ(v_part(node.partial(i)), c.pairs[i].partial);
    }
  }
}

TEST_F(DualTest, DivisionSweepsToTheClosedFormAdjoints) {
  Dual a = 3.0;
  Dual b = 4.0;
  Dual q = a / b;
  q.backward_to_mark();
  EXPECT_DOUBLE_EQ(v_part(a.adjoint()), 1.0 / 4.0);
  EXPECT_DOUBLE_EQ(v_part(b.adjoint()), -3.0 / 16.0);
}

TEST_F(DualTest, ANumberWithoutNodeCannotBeSweptNorReadBack) {
  const Dual constant;
  expect_node_not_indexed([&] { constant.backward_to_mark(); });
  expect_node_not_indexed([&] { (void)constant.adjoint(); });
}

TEST_F(DualTest, ANumberWhoseNodeWasDiscardedIsNotIndexedAndLeavesTheTapeAlone) {
  const Dual x = 2.0;
  const Dual y = x * x;
  Tape::rewind_to_init();
  expect_node_not_indexed([&] { y.backward_to_mark(); });
  expect_node_not_indexed([&] { (void)x.adjoint(); });
  EXPECT_EQ(Tape::size(), 0u);
}

// After a rewind the slot of a discarded node is reused by the next node; the serial tells
// them apart, so the stale number is refused instead of seeding a stranger's node.
TEST_F(DualTest, AStaleNumberWhoseSlotWasReusedIsNotIndexed) {
  const Dual x = 2.0;
  Tape::set_mark();
  const Dual stale = x * 3.0;
  Tape::rewind_to_mark();
  const Dual fresh = x * 5.0;
  ASSERT_EQ(fresh.node(), stale.node());
  expect_node_not_indexed([&] { stale.backward_to_mark(); });
  expect_node_not_indexed([&] { (void)stale.adjoint(); });
  EXPECT_EQ(v_part(x.adjoint()), 0.0);
  fresh.backward_to_mark();
  EXPECT_EQ(v_part(x.adjoint()), 5.0);
}

TEST_F(DualTest, UsingAStaleNumberInArithmeticIsAFault) {
  Tape::set_mark();
  const Dual stale = 2.0;
  Tape::rewind_to_mark();
  const Dual reused = 7.0;
  ASSERT_EQ(reused.node(), stale.node());
  EXPECT_THROW(Dual(stale * 2.0), InternalFault);
  // also behind a leaf without node, which takes the formula off the common path
  EXPECT_THROW(Dual(Dual::constant(3.0) * reused + stale), InternalFault);
  const Dual fine = reused * 2.0;
  EXPECT_EQ(fine.node()->pair_count(), 1u);
}

// A rewind leaves the slots it drops as they were, so a stale number must be refused also
// while its slot holds nothing new, whichever rewind dropped it; numbers still on the tape
// (before the mark, or recorded since) keep working in between.
TEST_F(DualTest, UsingANumberDroppedByAnyRewindIsAFaultWhetherOrNotItsSlotWasReused) {
  const struct {
    const char* name;
    bool reuse_slot;
    void (*rewind)();
  } cases[] = {
      {"rewound to the mark, slot free", false, [] { Tape::rewind_to_mark(); }},
      {"rewound to the mark, slot reused", true, [] { Tape::rewind_to_mark(); }},
      {"rewound to the start, slot free", false, [] { Tape::rewind_to_init(); }},
      {"recording restarted, slot reused", true, [] { Tape::start_recording(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Tape::start_recording();
    const Dual input = 2.0;
    Tape::set_mark();
    const Dual stale = input * 5.0;
    const Dual also_stale = stale + input;
    c.rewind();
    if (c.reuse_slot) {
      const Dual reused = 7.0;
      const Dual reused_too = reused * 2.0;
      ASSERT_TRUE(reused.node() == stale.node() || reused_too.node() == stale.node());
    }
    EXPECT_THROW(Dual(stale * 2.0), InternalFault);
    EXPECT_THROW(Dual(input + also_stale), InternalFault);
    if (Tape::mark() > 0) {
      const Dual fine = input * 4.0;
      EXPECT_EQ(fine.node()->pair_count(), 1u);
    }
  }
}

// Marks set at several places split the numbers in use into stretches recorded between
// rewinds; a number from any stretch still on the tape works, one from a dropped stretch
// does not.
TEST_F(DualTest, NumbersFromEveryStretchStillOnTheTapeWorkAfterNestedRewinds) {
  const Dual first = 1.0;
  Tape::set_mark();
  const Dual dropped_once = first * 2.0;
  Tape::rewind_to_mark();
  const Dual second = first * 3.0;
  Tape::set_mark();
  const Dual dropped_twice = second * 4.0;
  Tape::rewind_to_mark();
  const Dual third = second * first;
  for (const Dual* live : {&first, &second, &third}) {
    const Dual y = *live * 2.0;
    EXPECT_EQ(y.node()->predecessor(0), live->node());
  }
  EXPECT_THROW(Dual(dropped_once * 2.0), InternalFault);
  EXPECT_THROW(Dual(dropped_twice * 2.0), InternalFault);
}

TEST_F(DualTest, ANumberFromAnotherThreadsTapeIsNotIndexedHere) {
  Dual foreign;
  std::latch recorded(1);
  std::latch checked(1);
  std::thread other([&] {
    Tape::start_recording();
    foreign = Dual(2.0) * 3.0;
    recorded.count_down();
    checked.wait();  // keeps the other tape alive while this thread looks at its number
    Tape::stop_recording();
  });
  recorded.wait();
  const Dual local = 1.0;
  ASSERT_TRUE(foreign.has_node());
  expect_node_not_indexed([&] { foreign.backward_to_mark(); });
  expect_node_not_indexed([&] { (void)foreign.adjoint(); });
  EXPECT_EQ(v_part(local.adjoint()), 0.0);
  checked.count_down();
  other.join();
}

}  // namespace
}  // namespace corvane
