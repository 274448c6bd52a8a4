/*
 * Factors go either into a fixed hash table probed slot by slot or, when they read the moved node,
 * into a short list searched from the front.
 */
#include "rates/bootstrapping/discount_factor_memo.hpp"

namespace corvane {

// Reserving all 64 places keeps insert from reallocating, so entry pointers into the list hold
// until it is cleared.
DiscountFactorMemo::DiscountFactorMemo() : slots_(kSlots) { moved_entries_.reserve(kMovedEntries); }

const DiscountFactorMemo::Entry* DiscountFactorMemo::find_moved(Date date) const noexcept {
  for (const auto& [day, entry] : moved_entries_) {
    if (day == date.days_since_epoch()) return &entry;
  }
  return nullptr;
}

void DiscountFactorMemo::insert(Date date, Entry entry) noexcept {
  if (reads_moved_node(entry)) {
    if (moved_entries_.size() < kMovedEntries) moved_entries_.emplace_back(date.days_since_epoch(), entry);
    return;
  }
  // Three quarters full keeps the probes short and always leaves an empty slot to stop on.
  if (4 * (used_ + 1) > 3 * kSlots) return;
  // The mask wraps the probe from slot 511 to 0.
  for (std::size_t i = home(date);; i = (i + 1) & (kSlots - 1)) {
    Slot& slot = slots_[i];
    if (!slot.used) {
      slot = Slot{date.days_since_epoch(), true, entry};
      ++used_;
      return;
    }
    // A date already in the table keeps its first entry.
    if (slot.date == date.days_since_epoch()) return;
  }
}

}  // namespace corvane
