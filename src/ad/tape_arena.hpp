// TapeArena: the tape's nodes in blocks of 4096, each block holding the slots, records,
// extras pointers and forward adjoint parts of its nodes side by side (see tape_layout). It
// is a BlockList of slots whose blocks also carry the other parts, aligned to their own
// size so a slot's address tells where its block, and so its record, starts. The bytes of
// a new block are zero; what a dropped node owns is its owner's to release.
//
//   TapeArena arena;  TapeNode* slot = arena.next_slot();  ...;  arena.commit_slot();
#pragma once

#include <algorithm>
#include <cstddef>

#include "ad/block_list.hpp"
#include "ad/tape_node.hpp"

namespace corvane {

struct TapeBlockLayout {
  static constexpr std::size_t slots = tape_layout::kSlots;
  static constexpr std::size_t bytes = tape_layout::kBlockBytes;
  static constexpr std::size_t alignment = tape_layout::kBlockBytes;
  static constexpr std::size_t zeroed = tape_layout::kUsedBytes;
};
static_assert(tape_layout::kRecordsOffset == tape_layout::kSlots * sizeof(TapeNode),
              "the records follow the slots");

class TapeArena : public BlockList<TapeNode, TapeBlockLayout> {
 public:
  // Calls f(slots, records, count) for the contiguous runs of positions [begin, end), the
  // run of the last block first.
  template <class F>
  void for_each_run_backward(std::size_t begin, std::size_t end, F&& f) {
    while (end > begin) {
      const std::size_t block = (end - 1) / kBlockSize;
      const std::size_t first = std::max(begin, block * kBlockSize);
      const std::size_t offset = first - block * kBlockSize;
      f(slots(block) + offset, records(block) + offset, end - first);
      end = first;
    }
  }

  // Calls f(slot, record) for the positions from `end` - 1 down to `begin`, block by block.
  template <class F>
  void for_each_backward(std::size_t begin, std::size_t end, F&& f) {
    for_each_run_backward(begin, end, [&f](TapeNode* slot, NodeRecord* record, std::size_t count) {
      for (std::size_t k = count; k-- > 0;) f(slot[k], record[k]);
    });
  }

  // Calls f(slots, forward parts, count) for the contiguous runs of positions [begin, end).
  template <class F>
  void for_each_run(std::size_t begin, std::size_t end, F&& f) {
    while (begin < end) {
      const std::size_t block = begin / kBlockSize;
      const std::size_t offset = begin - block * kBlockSize;
      const std::size_t count = std::min(end - begin, kBlockSize - offset);
      f(slots(block) + offset, forwards(block) + offset, count);
      begin += count;
    }
  }

 private:
  NodeRecord* records(std::size_t block) const {
    return reinterpret_cast<NodeRecord*>(block_storage(block) + tape_layout::kRecordsOffset);
  }
  ForwardAdjoint* forwards(std::size_t block) const {
    return reinterpret_cast<ForwardAdjoint*>(block_storage(block) + tape_layout::kForwardOffset);
  }
};

}  // namespace corvane
