// A thread's spare of one kind of large scratch (a lattice and its fit, a market's path
// terms), lent to one user at a time. Tens of megabytes freed at once go back to the system,
// and the next valuation's fresh pages then cost a page fault each, often more than the
// arithmetic done on them. A user takes the spare for as long as it uses it and gives it
// back after; one nested inside another finds the spare out and gets fresh storage, so
// nothing in use up the stack is ever written, and no thread touches another's spare.
// Storage larger than kMaxSpareBytes is freed rather than kept, so that one long grid does
// not hold its memory for the life of the thread.
//
// SharedSpareStorage is the process's one spare of a kind, for storage that the workers of
// a parallel run fill together and the run hands back from whichever thread ends it.
//
//   Storage storage = SpareStorage<Storage>::take();
//   ...  // reuse its capacity
//   const std::uint64_t bytes = bytes_of(storage);  // before the move below
//   SpareStorage<Storage>::give_back(std::move(storage), bytes);
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>

namespace corvane {

// Enough for the default callable-bond grids up to about eighteen years on the tree.
inline constexpr std::uint64_t kMaxSpareBytes = std::uint64_t{64} << 20;

// `Storage` is default-constructible and cheap to move (it owns its buffers); storage
// larger than `kMaxBytes` is freed rather than kept.
template <class Storage, std::uint64_t kMaxBytes = kMaxSpareBytes>
class SpareStorage {
 public:
  static Storage take() {
    if (torn_down_) return Storage{};
    std::optional<Storage>& spare = slot().spare;
    if (!spare) return Storage{};
    Storage storage = std::move(*spare);
    spare.reset();
    return storage;
  }

  // Keeps `storage`, of capacity `bytes`, unless the spare is already back or it is too
  // large; otherwise it is freed here.
  static void give_back(Storage storage, std::uint64_t bytes) noexcept {
    if (torn_down_ || bytes > kMaxBytes) return;
    std::optional<Storage>& spare = slot().spare;
    if (!spare) spare.emplace(std::move(storage));
  }

 private:
  // Its destructor runs at thread exit; a valuation still alive after it (one held by
  // another thread-local object) frees its storage instead of reaching the slot.
  struct Slot {
    std::optional<Storage> spare;
    ~Slot() { torn_down_ = true; }
  };

  static Slot& slot() {
    thread_local Slot slot;
    return slot;
  }

  static inline thread_local constinit bool torn_down_ = false;
};

// The process's spare of a kind: as SpareStorage, but one for all threads, under a lock.
// Runs at the same time each take their own; the last to give back leaves its storage.
template <class Storage>
class SharedSpareStorage {
 public:
  static Storage take() {
    const std::lock_guard lock(slot().mutex);
    Storage storage = std::move(slot().spare);
    slot().spare = Storage{};
    return storage;
  }

  // Keeps `storage`, of capacity `bytes`, in place of any spare, unless it is too large;
  // otherwise it is freed here.
  static void give_back(Storage storage, std::uint64_t bytes) {
    if (bytes > kMaxSpareBytes) return;
    const std::lock_guard lock(slot().mutex);
    std::swap(slot().spare, storage);
  }

 private:
  // Never destroyed, so that a run ending during the process's exit still finds it.
  struct Slot {
    std::mutex mutex;
    Storage spare;
  };
  static Slot& slot() {
    static Slot* const slot = new Slot;
    return *slot;
  }
};

}  // namespace corvane
