// The standard cash-flow table of a list of legs: one row per cash flow, legs in list
// order and flows in leg order, with the amount, the fixing of a floating coupon and the
// accrual fraction of a coupon. The cash-flow pricer and the bond engines report with it.
//
//   CashflowsTable table = standard_cashflows_table<Dual>(swap.legs());
#pragma once

#include <span>

#include "ad/scalar.hpp"
#include "results/cashflows_table.hpp"
#include "instruments/cashflows/leg.hpp"

namespace corvane {

// A coupon whose amount cannot be computed fails with its own error (a floating coupon
// without a fixing: "Fixing not set"), so callers fix the floating coupons first. An
// option-embedded cash flow has no row form: InvalidValue "Cashflow type not supported in
// cashflows table generation yet".
template <Scalar T>
CashflowsTable standard_cashflows_table(std::span<const Leg<T>> legs);
// The rows of the flows paid on or after `paid_from` only: what a valuation at that date
// still counts (a settled floating coupon may have no fixing to show).
template <Scalar T>
CashflowsTable standard_cashflows_table(std::span<const Leg<T>> legs, Date paid_from);

extern template CashflowsTable standard_cashflows_table<double>(std::span<const Leg<double>> legs);
extern template CashflowsTable standard_cashflows_table<Dual>(std::span<const Leg<Dual>> legs);
extern template CashflowsTable standard_cashflows_table<double>(std::span<const Leg<double>> legs, Date paid_from);
extern template CashflowsTable standard_cashflows_table<Dual>(std::span<const Leg<Dual>> legs, Date paid_from);

}  // namespace corvane
