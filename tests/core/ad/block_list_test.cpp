/*
 * Exercises BlockList, an arena that grows block by block, hands out stable addresses and is cut
 * back with rewind_to. The tests fill it past a block boundary, rewind, and then check addresses,
 * release counts and the lookups from pointer to position.
 */
#include "ad/block_list.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "utils/internal_fault.hpp"

namespace corvane {
namespace {

// A slot that counts how often the arena released it.
struct CountedSlot {
  int value;
  // Points to a counter in the test body that all its slots share, so it totals the releases of
  // the whole arena.
  int* releases;
  void release() { ++*releases; }
};

TEST(BlockList, PlacedElementsNeverMoveAndRewindKeepsTheBlocks) {
  BlockList<CountedSlot> arena;
  int releases = 0;
  std::vector<CountedSlot*> placed;
  for (int i = 0; i < 9000; ++i) placed.push_back(arena.alloc({i, &releases}));
  // Three blocks fit a block size of 4096: 4096 + 4096 + 808 = 9000.
  EXPECT_EQ(arena.block_count(), 3u);
  for (int i = 0; i < 9000; ++i) ASSERT_EQ(placed[i]->value, i);
  EXPECT_EQ(&arena[4096], placed[4096]);

  arena.rewind_to(100);
  EXPECT_EQ(arena.size(), 100u);
  // One release for each dropped slot: 9000 - 100.
  EXPECT_EQ(releases, 8900);
  EXPECT_EQ(arena.block_count(), 3u);
  EXPECT_EQ(arena.alloc({-1, &releases}), placed[100]);
}

TEST(BlockList, PositionsAreFoundOnlyForSlotsInUse) {
  BlockList<CountedSlot> arena;
  int releases = 0;
  CountedSlot* first = arena.alloc({0, &releases});
  for (int i = 1; i < 5000; ++i) arena.alloc({i, &releases});
  CountedSlot* later = &arena[4500];
  EXPECT_EQ(arena.position_of(first), 0u);
  EXPECT_EQ(arena.position_of(later), 4500u);
  const CountedSlot elsewhere{0, &releases};
  EXPECT_FALSE(arena.position_of(&elsewhere));
  // Position 4500 now lies past the end, although its memory is still there.
  arena.rewind_to(4000);
  EXPECT_FALSE(arena.position_of(later));
}

// holds() answers for the block being filled without the search; it must agree with
// position_of() there too: an uncommitted slot, a pointer between slots and a slot dropped
// by a rewind are not held.
TEST(BlockList, HoldsAgreesWithPositionOfInTheBlockBeingFilled) {
  BlockList<CountedSlot> arena;
  int releases = 0;
  for (int i = 0; i < 4100; ++i) arena.alloc({i, &releases});
  CountedSlot* reserved = arena.next_slot();
  // The odd pointer is 8 bytes into slot 4098: inside the block's memory, but not at the start of
  // a slot.
  const struct {
    const char* name;
    const CountedSlot* slot;
    bool held;
  } cases[] = {
      {"an earlier block", &arena[10], true},
      {"the block being filled", &arena[4099], true},
      {"the uncommitted slot", reserved, false},
      {"between two slots", reinterpret_cast<const CountedSlot*>(reinterpret_cast<const char*>(&arena[4098]) + 8),
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(arena.holds(c.slot), c.held);
    EXPECT_EQ(arena.position_of(c.slot).has_value(), c.held);
  }
  const CountedSlot* dropped = &arena[4099];
  arena.rewind_to(4099);
  EXPECT_FALSE(arena.holds(dropped));
  arena.alloc({-1, &releases});
  // Only the address counts: the new element took slot 4099, so the old pointer is held again.
  EXPECT_TRUE(arena.holds(dropped));
}

TEST(BlockList, RewindingForwardIsAFault) {
  BlockList<CountedSlot> arena;
  int releases = 0;
  for (int i = 0; i < 3; ++i) arena.alloc({i, &releases});
  try {
    arena.rewind_to(5);
    ADD_FAILURE() << "expected a fault";
  } catch (const InternalFault& e) {
    EXPECT_STREQ(e.what(), "mark 5 exceeds len 3");
  }
  // The refused rewind must leave the list as it was.
  EXPECT_EQ(arena.size(), 3u);
}

}  // namespace
}  // namespace corvane
