#include "pricers/internal/sensitivity_labels.hpp"

#include <array>
#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>

namespace corvane::internal {
namespace {

// Found without a lock; added under one.
class ProcessLabels {
 public:
  // The process's string for `text`; null when it keeps none and has no room for one.
  const std::string* find_or_add(std::string_view text) {
    if (text.size() > kMaxLength) return nullptr;
    const std::size_t start = std::hash<std::string_view>{}(text);
    if (const std::string* found = find(text, start)) return found;
    const std::lock_guard lock(mutex_);
    for (std::size_t probe = 0; probe < kSlots; ++probe) {
      std::atomic<const std::string*>& slot = slots_[(start + probe) & (kSlots - 1)];
      const std::string* held = slot.load(std::memory_order_relaxed);
      if (held != nullptr) {
        if (*held == text) return held;
        continue;
      }
      if (count_ == kMaxLabels) return nullptr;
      ++count_;
      const std::string* made = new std::string(text);  // lives for the process
      slot.store(made, std::memory_order_release);
      return made;
    }
    return nullptr;
  }

 private:
  // Half the slots at most are used, so a search ends at an empty one soon.
  static constexpr std::size_t kSlots = 1024;
  static constexpr std::size_t kMaxLabels = kSlots / 2;
  static constexpr std::size_t kMaxLength = 64;

  const std::string* find(std::string_view text, std::size_t start) const {
    for (std::size_t probe = 0; probe < kSlots; ++probe) {
      const std::string* held = slots_[(start + probe) & (kSlots - 1)].load(std::memory_order_acquire);
      if (held == nullptr) return nullptr;
      if (*held == text) return held;
    }
    return nullptr;
  }

  std::array<std::atomic<const std::string*>, kSlots> slots_{};
  std::mutex mutex_;
  std::size_t count_ = 0;  // guarded by mutex_
};

}  // namespace

const std::string* process_label(std::string_view text) {
  // Never destroyed: reports kept in statics may name its strings at exit.
  static ProcessLabels* const labels = new ProcessLabels();
  return labels->find_or_add(text);
}

const std::shared_ptr<const LabelTable>& process_label_owner() {
  static const std::shared_ptr<const LabelTable> owner;
  return owner;
}

}  // namespace corvane::internal
