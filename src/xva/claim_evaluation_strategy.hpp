// ClaimEvaluationStrategy: how a contingent claim's amount per unit of notional is formed
// on a simulated path: a known amount, a floating rate (plain or through a payoff) over the
// accrual period, a payoff of an index's spot or of a path-dependent value, the value of a
// nested claim, or one payment of a script.
//
//   ClaimEvaluationStrategy s = ClaimEvaluationStrategy::FloatingRate{0.001, DayCounter::Actual360};
#pragma once

#include <concepts>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "instruments/cashflows/payoff_ops.hpp"
#include "time/date.hpp"
#include "time/day_counter.hpp"
#include "xva/scripted_claim_payment.hpp"

namespace corvane {

class ContingentClaim;

// The variants in their fixed order; the position is the variant's code.
enum class ClaimStrategyKind : std::uint8_t {
  KnownAmount,
  FloatingRate,
  OptionEmbeddedRate,
  IndexPayoff,
  PathDependent,
  Nested,
  Scripted,
};

class ClaimEvaluationStrategy {
 public:
  // A fixed coupon stores year fraction × rate; a principal flow ±1 with its amount as
  // the claim's notional.
  struct KnownAmount {
    double amount_per_notional = 0.0;
  };
  // (rate + spread) × accrual year fraction.
  struct FloatingRate {
    double spread = 0.0;
    DayCounter day_counter;
  };
  // (payoff(rate) + spread) × accrual year fraction: the payoff carries its bounds net of
  // the spread, as the coupon it came from does.
  struct OptionEmbeddedRate {
    PayoffOps payoff;
    double spread = 0.0;
    DayCounter day_counter;
  };
  // payoff(spot of the claim's index at the observation date).
  struct IndexPayoff {
    PayoffOps payoff;
    Date observation_date;
  };
  // payoff(path-dependent value of the claim's index over the dates).
  struct PathDependent {
    PayoffOps payoff;
    std::vector<Date> observation_dates;
  };
  // The full value of another claim on the same answer. The nested claim is never
  // changed after it is built, so copies share it.
  struct Nested {
    std::shared_ptr<const ContingentClaim> claim;
  };
  struct Scripted {
    ScriptedClaimPayment payment;
  };

  using Variant =
      std::variant<KnownAmount, FloatingRate, OptionEmbeddedRate, IndexPayoff, PathDependent, Nested, Scripted>;

  template <class V>
    requires std::is_constructible_v<Variant, V&&> && (!std::same_as<std::remove_cvref_t<V>, ClaimEvaluationStrategy>)
  ClaimEvaluationStrategy(V&& value) : value_(std::forward<V>(value)) {}  // NOLINT: each variant is a strategy

  ClaimStrategyKind kind() const noexcept { return static_cast<ClaimStrategyKind>(value_.index()); }
  const Variant& variant() const noexcept { return value_; }
  template <class V>
  const V* get_if() const noexcept {
    return std::get_if<V>(&value_);
  }

 private:
  Variant value_;
};

}  // namespace corvane
