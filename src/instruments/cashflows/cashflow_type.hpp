// CashflowType: one cash flow of a leg, a closed variant of seven kinds over the number
// type T (double or Dual): the three coupon kinds (fixed, floating, option-embedded),
// redemptions, disbursements, constant amounts and option-embedded cash flows. It also
// makes coupons: a coupon definition ("template": notional 1, dates 1970-01-01) becomes
// the coupon of one accrual period through for_period.
//
//   auto tmpl = CashflowType<double>::floating(MarketIndex(MarketIndexKind::EURIBOR3m), 0.001, std::nullopt, 0.05);
//   CashflowType<double> c = tmpl.for_period(start, end, pay, std::nullopt, 1e6);
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "ad/scalar.hpp"
#include "indices/market_index.hpp"
#include "instruments/cashflows/fixed_rate_coupon.hpp"
#include "instruments/cashflows/floating_rate_coupon.hpp"
#include "instruments/cashflows/option_embedded_cashflow.hpp"
#include "instruments/cashflows/option_embedded_coupon.hpp"
#include "instruments/cashflows/payoff_ops.hpp"
#include "instruments/cashflows/simple_cashflows.hpp"
#include "rate_conventions/interest_rate.hpp"
#include "rate_conventions/rate_definition.hpp"
#include "time/date.hpp"

namespace corvane {

// The kinds in tag order; the position is the kind's code. The first three are coupons.
enum class CashflowKind : std::uint8_t {
  FixedRateCoupon,
  FloatingRateCoupon,
  OptionEmbeddedCoupon,
  Redemption,
  Disbursement,
  ConstantAmount,
  OptionEmbeddedCashflow,
};

// "FixedRateCoupon", "Redemption", ...: the kind's name, also its type text in cash-flow
// tables.
std::string_view kind_name(CashflowKind kind);

// What a coupon kind offers, dispatched statically. Cashflow: amount(). LinearCoupon
// (fixed and floating coupons) and NonLinearCoupon (option-embedded coupons):
// accrued_amount(from, to), amounts linear or not in the index rate.
template <class C>
concept Cashflow = requires(const C& c) { c.amount(); };
template <class C>
concept LinearCoupon = requires(const C& c, Date d) { c.accrued_amount(d, d); } &&
                       (std::same_as<C, FixedRateCoupon<double>> || std::same_as<C, FixedRateCoupon<Dual>> ||
                        std::same_as<C, FloatingRateCoupon<double>> || std::same_as<C, FloatingRateCoupon<Dual>>);
template <class C>
concept NonLinearCoupon = std::same_as<C, OptionEmbeddedCoupon<double>> || std::same_as<C, OptionEmbeddedCoupon<Dual>>;

template <Scalar T>
class CashflowType {
 public:
  using Variant = std::variant<FixedRateCoupon<T>, FloatingRateCoupon<T>, OptionEmbeddedCoupon<T>, Redemption,
                               Disbursement, ConstantAmount, OptionEmbeddedCashflow<T>>;

  // From any of the seven kinds.
  template <class K>
    requires std::is_constructible_v<Variant, K&&> && (!std::same_as<std::remove_cvref_t<K>, CashflowType>)
  CashflowType(K&& cashflow) : value_(std::forward<K>(cashflow)) {}  // NOLINT: each kind is a cash flow

  CashflowKind kind() const noexcept { return static_cast<CashflowKind>(value_.index()); }
  bool is_coupon() const noexcept { return value_.index() <= 2; }
  const Variant& variant() const noexcept { return value_; }
  Variant& variant() noexcept { return value_; }
  // The kind's payload, or null for another kind: c.get_if<FloatingRateCoupon<double>>().
  template <class K>
  const K* get_if() const noexcept {
    return std::get_if<K>(&value_);
  }
  template <class K>
  K* get_if() noexcept {
    return std::get_if<K>(&value_);
  }
  template <class F>
  decltype(auto) visit(F&& f) const {
    return std::visit(std::forward<F>(f), value_);
  }
  // The payment date; none for an option-embedded cash flow, which takes its leg's.
  std::optional<Date> payment_date() const;

  // A coupon definition on an index: a FloatingRateCoupon without bounds, else an
  // OptionEmbeddedCoupon whose payoff applies the cap and then the floor net of the
  // spread, so the all-in rate is max(min(fixing + spread, cap), floor). Notional 1 and
  // all dates 1970-01-01; nothing is checked (validate_coupon does).
  static CashflowType floating(MarketIndex market_index, T spread, std::optional<double> floor,
                               std::optional<double> cap);

  // The coupon of one accrual period made from this coupon definition: the fixed rate (the
  // same number, so every period of one definition shares one tape variable) under
  // `rate_definition` when given, else the definition's own; a floating coupon with the
  // definition's overnight conventions; an option-embedded coupon with a copy of the
  // payoff. No fixing is carried over. Fails with validate_coupon's errors first, then
  // CvError::InvalidValue "Invalid coupon notional or accrual period" unless the notional
  // is finite and positive, start < end and payment >= end.
  CashflowType for_period(Date accrual_start_date, Date accrual_end_date, Date payment_date,
                          const std::optional<RateDefinition>& rate_definition, double notional) const;

  // Nothing when the value is a coupon with a finite rate or spread and a valid payoff;
  // CvError::InvalidValue "Coupon schedules require coupon cashflows" for the other kinds,
  // "Coupon rates and spreads must be finite", or validate_coupon_payoff's errors (checked
  // before the spread).
  static void validate_coupon(const CashflowType& cashflow);

 private:
  Variant value_;
};

extern template class CashflowType<double>;
extern template class CashflowType<Dual>;

// A fixed coupon with its own copy of the rate, validated (dates and notional are the
// caller's: see for_period).
template <Scalar T>
CashflowType<T> fixed_cashflow(InterestRate<T> rate, Date accrual_start_date, Date accrual_end_date,
                               Date payment_date, double notional);
// A floating coupon, capped and/or floored when bounds are given (bounds on the all-in
// rate, as in CashflowType::floating), validated like a coupon definition. The spread is
// the caller's number, keeping its tape identity.
template <Scalar T>
CashflowType<T> floating_cashflow(MarketIndex market_index, std::optional<double> floor, std::optional<double> cap,
                                  Date accrual_start_date, Date accrual_end_date, Date payment_date, double notional,
                                  T spread);

extern template CashflowType<double> fixed_cashflow<double>(InterestRate<double>, Date, Date, Date, double);
extern template CashflowType<Dual> fixed_cashflow<Dual>(InterestRate<Dual>, Date, Date, Date, double);
extern template CashflowType<double> floating_cashflow<double>(MarketIndex, std::optional<double>,
                                                              std::optional<double>, Date, Date, Date, double, double);
extern template CashflowType<Dual> floating_cashflow<Dual>(MarketIndex, std::optional<double>, std::optional<double>,
                                                          Date, Date, Date, double, Dual);

// Plain cash flows joining an AD computation. Rates, spreads, stored fixings and an
// option-embedded cash flow's notional become fresh numbers (tape leaves while recording),
// in cash-flow order; notionals, amounts, dates, indices, conventions and payoffs are
// copied. A floating coupon's spread is made before its fixing, an option-embedded
// coupon's fixing before its spread.
FixedRateCoupon<Dual> to_dual(const FixedRateCoupon<double>& coupon);
FloatingRateCoupon<Dual> to_dual(const FloatingRateCoupon<double>& coupon);
OptionEmbeddedCoupon<Dual> to_dual(const OptionEmbeddedCoupon<double>& coupon);
OptionEmbeddedCashflow<Dual> to_dual(const OptionEmbeddedCashflow<double>& cashflow);
CashflowType<Dual> to_dual(const CashflowType<double>& cashflow);

// Whether every cash flow is an overnight floating coupon on `index` (true when empty).
template <Scalar T>
bool is_overnight_leg(const std::vector<CashflowType<T>>& cashflows, const MarketIndex& index);

extern template bool is_overnight_leg<double>(const std::vector<CashflowType<double>>&, const MarketIndex&);
extern template bool is_overnight_leg<Dual>(const std::vector<CashflowType<Dual>>&, const MarketIndex&);

}  // namespace corvane
