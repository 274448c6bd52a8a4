// DiscountFactorMemo: the discount factors read from a trial curve, by date. The legs of
// a curve's instruments pay and accrue on largely the same dates, so most queries of an
// evaluation repeat one already answered. Each entry also keeps the first of the two
// nodes its factor was interpolated from (linear and log-linear curves read no others),
// so that one memo serves every column of a finite-difference Jacobian: with a moved
// node set, the entries read from it are not answered from the table, and all others
// hold for the moved curve too. The factors read from the moved node are kept apart, for
// the current value of that node only. A full table stops recording; it never answers a
// date it does not hold.
//
//   DiscountFactorMemo memo;  trial.memo = &memo;  memo.set_moved_node(j + 1);
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "time/date.hpp"

namespace corvane {

class DiscountFactorMemo {
 public:
  // A factor that depends on every node (a spline).
  static constexpr std::size_t kEveryNode = static_cast<std::size_t>(-1);
  struct Entry {
    double discount_factor;
    std::size_t first_node;
  };
  DiscountFactorMemo();
  // Inline: a bootstrap asks several times per coupon and evaluation.
  const Entry* find(Date date) const noexcept {
    for (std::size_t i = home(date);; i = (i + 1) & (kSlots - 1)) {
      const Slot& slot = slots_[i];
      if (!slot.used) break;
      if (slot.date == date.days_since_epoch()) {
        if (!reads_moved_node(slot.entry)) return &slot.entry;
        break;
      }
    }
    return find_moved(date);
  }
  void insert(Date date, Entry entry) noexcept;
  // The node that differs from the curve the table was filled from, or kEveryNode for
  // none. Setting it (again) forgets the factors read from the node's previous value.
  void set_moved_node(std::size_t node) noexcept {
    moved_node_ = node;
    moved_entries_.clear();
  }

 private:
  struct Slot {
    std::int32_t date = 0;
    bool used = false;
    Entry entry{};
  };
  static constexpr std::size_t kSlots = 512;
  // Fibonacci hashing of the day number: consecutive dates land far apart.
  static std::size_t home(Date date) noexcept {
    const auto key = static_cast<std::uint32_t>(date.days_since_epoch());
    return static_cast<std::size_t>((key * 2654435769u) >> 23) & (kSlots - 1);
  }
  bool reads_moved_node(const Entry& entry) const noexcept {
    if (moved_node_ == kEveryNode) return false;
    return entry.first_node == kEveryNode || entry.first_node == moved_node_ || entry.first_node + 1 == moved_node_;
  }
  // A column moves two segments of the curve, which few dates fall in.
  static constexpr std::size_t kMovedEntries = 64;
  const Entry* find_moved(Date date) const noexcept;
  std::vector<Slot> slots_;
  std::size_t used_ = 0;
  std::size_t moved_node_ = kEveryNode;
  std::vector<std::pair<std::int32_t, Entry>> moved_entries_;
};

}  // namespace corvane
