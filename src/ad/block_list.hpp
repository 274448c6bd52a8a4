// BlockList<T>: an arena of fixed blocks of slots. A placed element never moves, so plain
// pointers to it stay valid while the arena grows; rewinding keeps the blocks for reuse and
// only releases what the dropped elements own (T::release(), where T has one). The slots
// of a new block are zero bytes. A layout other than the plain one lets an owner keep
// arrays of its own beside the slots in each block (the tape keeps its nodes' records so).
//
//   BlockList<NodeExtras> arena;  NodeExtras* slot = arena.next_slot();  ...;  arena.commit_slot();
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "utils/internal_fault.hpp"

namespace corvane {

// How a block is laid out: `slots` elements of T at its start, in `bytes` of storage
// aligned to `alignment`, of which the first `zeroed` are zero in a new block.
template <class T>
struct PlainBlockLayout {
  static constexpr std::size_t slots = 4096;
  static constexpr std::size_t bytes = slots * sizeof(T);
  static constexpr std::size_t alignment = 64;
  static constexpr std::size_t zeroed = bytes;
};

template <class T, class Layout = PlainBlockLayout<T>>
class BlockList {
  static_assert(std::is_trivially_destructible_v<T>, "slots are raw storage, reused without destroying");
  static_assert(Layout::slots * sizeof(T) <= Layout::zeroed && Layout::zeroed <= Layout::bytes);

 public:
  static constexpr std::size_t kBlockSize = Layout::slots;

  BlockList() = default;
  BlockList(const BlockList&) = delete;
  BlockList& operator=(const BlockList&) = delete;
  ~BlockList() {
    rewind_to(0);
    for (std::byte* block : blocks_) ::operator delete(block, std::align_val_t{Layout::alignment});
  }

  std::size_t size() const {
    return next_ != nullptr ? block_base_ + static_cast<std::size_t>(next_ - (block_end_ - kBlockSize)) : len_;
  }
  std::size_t block_count() const { return blocks_.size(); }

  T& operator[](std::size_t i) { return slots(i / kBlockSize)[i % kBlockSize]; }
  const T& operator[](std::size_t i) const { return slots(i / kBlockSize)[i % kBlockSize]; }

  // The slot at position size(), raw and possibly holding a dropped element; it becomes part
  // of the arena only through commit_slot().
  T* next_slot() {
    if (next_ == block_end_) enter_block();
    return next_;
  }
  // Whether next_slot() would return at once, and the slot it would return then; an owner
  // with work of its own to do when a block is entered tests this instead.
  bool slot_ready() const { return next_ != block_end_; }
  T* ready_slot() const { return next_; }
  // The slots left in the block of next_slot() (it must have been called).
  std::size_t slots_left_in_block() const { return static_cast<std::size_t>(block_end_ - next_); }
  void commit_slot() { ++next_; }
  // Commits the slots from next_slot() up to `slot`, which lies in the same block; an owner
  // that filled them through a cursor of its own hands the position back so.
  void commit_slots_to(T* slot) { next_ = slot; }

  T* alloc(const T& element) {
    T* slot = next_slot();
    *slot = element;
    commit_slot();
    return slot;
  }

  // Drops the elements at positions n and above, last first, releasing what they own
  // (element.release(), for element types that have one; others are dropped as they are).
  void rewind_to(std::size_t n) {
    const std::size_t len = size();
    if (n > len) {
      throw InternalFault("mark " + std::to_string(n) + " exceeds len " + std::to_string(len));
    }
    if constexpr (requires(T& element) { element.release(); }) {
      for_each_backward(n, len, [](T& element) { element.release(); });
    }
    len_ = n;
    next_ = nullptr;
    block_end_ = nullptr;
  }

  // The position of an element in use, or nothing when p is not a slot of this arena in use.
  // Only addresses are compared, so a pointer into another arena is never dereferenced.
  std::optional<std::size_t> position_of(const T* p) const {
    const auto address = reinterpret_cast<std::uintptr_t>(p);
    auto it = std::upper_bound(by_address_.begin(), by_address_.end(), address,
                               [](std::uintptr_t a, const auto& entry) { return a < entry.first; });
    if (it == by_address_.begin()) return std::nullopt;
    --it;
    const std::uintptr_t offset = address - it->first;
    if (offset >= kBlockSize * sizeof(T) || offset % sizeof(T) != 0) return std::nullopt;
    const std::size_t position = it->second * kBlockSize + offset / sizeof(T);
    if (position >= size()) return std::nullopt;
    return position;
  }

  // Whether p is a slot of this arena in use: position_of(p) without the search over the
  // blocks when p lies in the block being filled, where recent elements are.
  bool holds(const T* p) const {
    if (next_ != nullptr) {
      const auto address = reinterpret_cast<std::uintptr_t>(p);
      const auto block = reinterpret_cast<std::uintptr_t>(block_end_ - kBlockSize);
      if (address >= block && address < reinterpret_cast<std::uintptr_t>(block_end_)) {
        return address < reinterpret_cast<std::uintptr_t>(next_) && (address - block) % sizeof(T) == 0;
      }
    }
    return position_of(p).has_value();
  }

  // Calls f(element) for the positions from `end` - 1 down to `begin`, block by block.
  template <class F>
  void for_each_backward(std::size_t begin, std::size_t end, F&& f) {
    while (end > begin) {
      const std::size_t block = (end - 1) / kBlockSize;
      const std::size_t first = std::max(begin, block * kBlockSize);
      T* base = slots(block) + (first - block * kBlockSize);
      for (std::size_t k = end - first; k-- > 0;) f(base[k]);
      end = first;
    }
  }

 protected:
  // The first slot of a block, and the start of its storage for what a layout keeps beside.
  T* slots(std::size_t block) const { return reinterpret_cast<T*>(blocks_[block]); }
  std::byte* block_storage(std::size_t block) const { return blocks_[block]; }

 private:
  // Points next_ at slot size(), in a block added when the arena is full.
  void enter_block() {
    const std::size_t len = size();
    if (len == capacity_) add_block();
    T* block = slots(len / kBlockSize);
    next_ = block + len % kBlockSize;
    block_end_ = block + kBlockSize;
    block_base_ = len - len % kBlockSize;
  }

  void add_block() {
    blocks_.reserve(blocks_.size() + 1);
    by_address_.reserve(by_address_.size() + 1);
    void* storage = ::operator new(Layout::bytes, std::align_val_t{Layout::alignment});
    std::memset(storage, 0, Layout::zeroed);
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
  // committing an element moves one pointer.
  std::size_t len_ = 0;
  std::size_t block_base_ = 0;  // position of the first slot of next_'s block
  std::size_t capacity_ = 0;
  // Slot size() and the end of its block; both null when not yet found (next_slot() finds them).
  T* next_ = nullptr;
  T* block_end_ = nullptr;
};

}  // namespace corvane
