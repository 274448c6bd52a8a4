// The flows of a leg as a pricer walks them: kind, payment date, and the principal amount
// or the coupon notional, so a test can compare a whole leg against a hand-made table.
#pragma once

#include <vector>

#include "instruments/cashflows/leg.hpp"

namespace corvane {

struct Flow {
  CashflowKind kind;
  Date date;
  double amount_or_notional;
  friend bool operator==(const Flow&, const Flow&) = default;
};

template <Scalar T>
std::vector<Flow> flows(const Leg<T>& leg) {
  std::vector<Flow> out;
  for (const CashflowType<T>& c : leg.cashflows()) {
    double amount = 0.0;
    Date date;
    c.visit([&](const auto& flow) {
      if constexpr (requires { flow.notional(); }) {
        amount = value(flow.notional());
      } else if constexpr (requires { flow.amount(); }) {
        amount = value(flow.amount());
      }
      if constexpr (requires { flow.payment_date(); }) date = flow.payment_date();
    });
    out.push_back({c.kind(), date, amount});
  }
  return out;
}

// The accrual periods of a leg's coupons, in leg order.
template <Scalar T>
std::vector<std::pair<Date, Date>> accrual_periods(const Leg<T>& leg) {
  std::vector<std::pair<Date, Date>> out;
  for (const CashflowType<T>& c : leg.cashflows()) {
    c.visit([&](const auto& flow) {
      if constexpr (requires { flow.accrual_start_date(); }) {
        out.emplace_back(flow.accrual_start_date(), flow.accrual_end_date());
      }
    });
  }
  return out;
}

}  // namespace corvane
