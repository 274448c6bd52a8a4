// TapeArena: the tape's nodes in blocks of 4096, each block holding the slots, records and
// forward adjoint parts of its nodes side by side (see tape_layout). A placed node never
// moves, so plain pointers to its slot stay valid while the arena grows; rewinding keeps
// the blocks for reuse. The bytes of a new block are zero.
//
//   TapeArena arena;  TapeNode* slot = arena.next_slot();  ...;  arena.commit_slot();
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ad/tape_node.hpp"
#include "utils/internal_fault.hpp"

namespace corvane {

class TapeArena {
 public:
  static constexpr std::size_t kBlockSize = tape_layout::kSlots;

  TapeArena() = default;
  TapeArena(const TapeArena&) = delete;
  TapeArena& operator=(const TapeArena&) = delete;
  ~TapeArena() {
    for (std::byte* block : blocks_) ::operator delete(block, std::align_val_t{tape_layout::kBlockBytes});
  }

  std::size_t size() const {
    return next_ != nullptr ? block_base_ + static_cast<std::size_t>(next_ - (block_end_ - kBlockSize)) : len_;
  }
  std::size_t block_count() const { return blocks_.size(); }

  TapeNode& operator[](std::size_t i) { return slots(i / kBlockSize)[i % kBlockSize]; }
  const TapeNode& operator[](std::size_t i) const { return slots(i / kBlockSize)[i % kBlockSize]; }

  // The slot at position size(), possibly holding a dropped node; it becomes part of the
  // arena only through commit_slot().
  TapeNode* next_slot() {
    if (next_ == block_end_) enter_block();
    return next_;
  }
  // Whether next_slot() would return at once, and the slot it would return then; an owner
  // with work of its own to do when a block is entered tests this instead.
  bool slot_ready() const { return next_ != block_end_; }
  TapeNode* ready_slot() const { return next_; }
  // The slots left in the block of next_slot() (it must have been called).
  std::size_t slots_left_in_block() const { return static_cast<std::size_t>(block_end_ - next_); }
  void commit_slot() { ++next_; }

  // Drops the nodes at positions n and above; what they own is their owner's to release.
  void rewind_to(std::size_t n) {
    const std::size_t len = size();
    if (n > len) {
      throw InternalFault("mark " + std::to_string(n) + " exceeds len " + std::to_string(len));
    }
    len_ = n;
    next_ = nullptr;
    block_end_ = nullptr;
  }

  // The position of a node in use, or nothing when p is not a slot of this arena in use.
  // Only addresses are compared, so a pointer into another arena is never dereferenced.
  std::optional<std::size_t> position_of(const TapeNode* p) const {
    const auto address = reinterpret_cast<std::uintptr_t>(p);
    auto it = std::upper_bound(by_address_.begin(), by_address_.end(), address,
                               [](std::uintptr_t a, const auto& entry) { return a < entry.first; });
    if (it == by_address_.begin()) return std::nullopt;
    --it;
    const std::uintptr_t offset = address - it->first;
    if (offset >= tape_layout::kRecordsOffset || offset % sizeof(TapeNode) != 0) return std::nullopt;
    const std::size_t position = it->second * kBlockSize + offset / sizeof(TapeNode);
    if (position >= size()) return std::nullopt;
    return position;
  }

  // Whether p is a slot of this arena in use: position_of(p) without the search over the
  // blocks when p lies in the block being filled, where recent nodes are.
  bool holds(const TapeNode* p) const {
    if (next_ != nullptr) {
      const auto address = reinterpret_cast<std::uintptr_t>(p);
      const auto block = reinterpret_cast<std::uintptr_t>(block_end_ - kBlockSize);
      if (address >= block && address < reinterpret_cast<std::uintptr_t>(block_end_)) {
        return address < reinterpret_cast<std::uintptr_t>(next_) && (address - block) % sizeof(TapeNode) == 0;
      }
    }
    return position_of(p).has_value();
  }

  // Calls f(slot, record) for the positions from `end` - 1 down to `begin`, block by block.
  template <class F>
  void for_each_backward(std::size_t begin, std::size_t end, F&& f) {
    while (end > begin) {
      const std::size_t block = (end - 1) / kBlockSize;
      const std::size_t first = std::max(begin, block * kBlockSize);
      const std::size_t offset = first - block * kBlockSize;
      TapeNode* slot = slots(block) + offset;
      NodeRecord* record = records(block) + offset;
      for (std::size_t k = end - first; k-- > 0;) f(slot[k], record[k]);
      end = first;
    }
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
  TapeNode* slots(std::size_t block) const { return reinterpret_cast<TapeNode*>(blocks_[block]); }
  NodeRecord* records(std::size_t block) const {
    return reinterpret_cast<NodeRecord*>(blocks_[block] + tape_layout::kRecordsOffset);
  }
  ForwardAdjoint* forwards(std::size_t block) const {
    return reinterpret_cast<ForwardAdjoint*>(blocks_[block] + tape_layout::kForwardOffset);
  }

  // Points next_ at slot size(), in a block added when the arena is full.
  void enter_block() {
    const std::size_t len = size();
    if (len == capacity_) add_block();
    TapeNode* block = slots(len / kBlockSize);
    next_ = block + len % kBlockSize;
    block_end_ = block + kBlockSize;
    block_base_ = len - len % kBlockSize;
  }

  void add_block() {
    blocks_.reserve(blocks_.size() + 1);
    by_address_.reserve(by_address_.size() + 1);
    // Aligned to its own size, so a slot's address tells where its block starts.
    void* storage = ::operator new(tape_layout::kBlockBytes, std::align_val_t{tape_layout::kBlockBytes});
    std::memset(storage, 0, tape_layout::kUsedBytes);
    auto* block = static_cast<std::byte*>(storage);
    blocks_.push_back(block);
    const std::pair<std::uintptr_t, std::size_t> entry{reinterpret_cast<std::uintptr_t>(block),
                                                       blocks_.size() - 1};
    by_address_.insert(std::upper_bound(by_address_.begin(), by_address_.end(), entry), entry);
    capacity_ += kBlockSize;
  }

  std::vector<std::byte*> blocks_;
  std::vector<std::pair<std::uintptr_t, std::size_t>> by_address_;  // sorted block starts
  // The size is len_ while next_ is null, and otherwise follows from next_ alone, so
  // committing a node moves one pointer.
  std::size_t len_ = 0;
  std::size_t block_base_ = 0;  // position of the first slot of next_'s block
  std::size_t capacity_ = 0;
  // Slot size() and the end of its block's slots; both null when not yet found.
  TapeNode* next_ = nullptr;
  TapeNode* block_end_ = nullptr;
};

}  // namespace corvane
