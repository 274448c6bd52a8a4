#include "ad/block_list.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "utils/internal_fault.hpp"

namespace corvane {
namespace {

// A slot that counts how often the arena released it.
struct CountedSlot {
  int value;
  int* releases;
  void release() { ++*releases; }
};

TEST(BlockList, PlacedElementsNeverMoveAndRewindKeepsTheBlocks) {
  BlockList<CountedSlot> arena;
  int releases = 0;
  std::vector<CountedSlot*> placed;
  for (int i = 0; i < 9000; ++i) placed.push_back(arena.alloc({i, &releases}));
  EXPECT_EQ(arena.block_count(), 3u);
  for (int i = 0; i < 9000; ++i) ASSERT_EQ(placed[i]->value, i);
  EXPECT_EQ(&arena[4096], placed[4096]);

  arena.rewind_to(100);
  EXPECT_EQ(arena.size(), 100u);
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
  arena.rewind_to(4000);
  EXPECT_FALSE(arena.position_of(later));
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
  EXPECT_EQ(arena.size(), 3u);
}

}  // namespace
}  // namespace corvane
