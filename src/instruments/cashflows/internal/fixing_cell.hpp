// FixingCell: the stored fixing of a floating coupon, safe to read and write from several
// valuations at once. The coupon holds one as a member; nothing else needs it.
//
//   FixingCell<double> cell;  cell.store(0.03);  cell.load();  // 0.03
#pragma once

#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <type_traits>
#include <utility>

#include "ad/scalar.hpp"

namespace corvane::cashflows_internal {

// The fixing of a coupon and its reader-writer lock. A copy reads the source's value under
// its lock and gets a lock of its own, so a copied coupon never shares its fixing.
template <Scalar T>
class FixingCell {
 public:
  FixingCell() = default;
  FixingCell(const FixingCell& other) : value_(other.load()) {}
  FixingCell& operator=(const FixingCell& other) {
    if (this != &other) store(other.load());
    return *this;
  }
  // A coupon being moved from is owned by the mover alone, so no lock is needed; a
  // non-throwing move lets vectors of cash flows move rather than copy when they grow.
  static constexpr bool kNothrowMove = std::is_nothrow_move_constructible_v<std::optional<T>>;
  FixingCell(FixingCell&& other) noexcept(kNothrowMove) : value_(std::move(other.value_)) {}
  FixingCell& operator=(FixingCell&& other) noexcept(kNothrowMove) {
    value_ = std::move(other.value_);
    return *this;
  }
  std::optional<T> load() const {
    std::shared_lock lock(mutex_);
    return value_;
  }
  void store(std::optional<T> value) {
    std::unique_lock lock(mutex_);
    value_ = std::move(value);
  }

 private:
  mutable std::shared_mutex mutex_;
  std::optional<T> value_;
};

// A plain fixing fits one atomic word, read and written whole without a lock: a bootstrap
// stores a rate in every floating coupon of every evaluation, and the lock pair cost more
// than the rest of the coupon. Fixings are finite, so a NaN marks "no fixing".
template <>
class FixingCell<double> {
 public:
  FixingCell() = default;
  FixingCell(const FixingCell& other) noexcept : value_(other.value_.load(std::memory_order_acquire)) {}
  FixingCell& operator=(const FixingCell& other) noexcept {
    value_.store(other.value_.load(std::memory_order_acquire), std::memory_order_release);
    return *this;
  }
  std::optional<double> load() const noexcept {
    const double value = value_.load(std::memory_order_acquire);
    if (std::isnan(value)) return std::nullopt;
    return value;
  }
  void store(std::optional<double> value) noexcept {
    value_.store(value ? *value : kAbsent, std::memory_order_release);
  }

 private:
  static constexpr double kAbsent = std::numeric_limits<double>::quiet_NaN();
  std::atomic<double> value_{kAbsent};
};

}  // namespace corvane::cashflows_internal
