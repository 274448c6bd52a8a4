/*
 * Walks the legs in order and turns their cash flows into table rows: table_of drops flows paid
 * before an optional cut-off, row_of picks the figures by the flow's concrete type, and
 * add_cashflow appends them. Numbers of either scalar type are reduced to plain doubles on the
 * way. Both public overloads run through table_of and differ only in whether they pass a cut-off.
 */
#include "results/standard_cashflows_table.hpp"

#include <string>

#include "utils/cv_error.hpp"

namespace corvane {
namespace {

struct Row {
  Date payment_date;
  double amount = 0.0;
  std::optional<double> fixing;
  double accrual_period = 0.0;
};

template <Scalar T>
std::optional<double> plain(const std::optional<T>& x) {
  // An absent fixing stays absent; 0.0 would read as a real rate.
  if (!x) return std::nullopt;
  return value(*x);
}

template <Scalar T>
Row row_of(const CashflowType<T>& cashflow) {
  return cashflow.visit([](const auto& flow) -> Row {
    using Flow = std::remove_cvref_t<decltype(flow)>;
    // The branch is chosen at compile time, and the last one takes whatever type is not named
    // before it, with no fixing and a zero accrual.
    if constexpr (std::is_same_v<Flow, FixedRateCoupon<T>>) {
      const DayCounter dc = flow.rate().rate_definition().day_counter();
      return {flow.payment_date(), value(flow.amount()), std::nullopt,
              dc.year_fraction(flow.accrual_start_date(), flow.accrual_end_date())};
    } else if constexpr (std::is_same_v<Flow, FloatingRateCoupon<T>>) {
      return {flow.payment_date(), value(flow.amount()), plain(flow.fixing()),
              flow.day_counter().year_fraction(flow.accrual_start_date(), flow.accrual_end_date())};
    } else if constexpr (std::is_same_v<Flow, OptionEmbeddedCoupon<T>>) {
      // Capped and floored coupons accrue on Actual360 in the table, as their payoff does.
      const DayCounter dc(DayCounter::Actual360);
      return {flow.payment_date(), value(flow.amount()), plain(flow.fixing()),
              dc.year_fraction(flow.accrual_start_date(), flow.accrual_end_date())};
    } else if constexpr (std::is_same_v<Flow, OptionEmbeddedCashflow<T>>) {
      // Nothing here catches this, so one such flow that passes the cut-off costs the caller the
      // whole table.
      throw CvError::invalid_value("Cashflow type not supported in cashflows table generation yet");
    } else {
      // Redemptions, disbursements and constant amounts, as stored (not negated).
      return {flow.payment_date(), flow.amount(), std::nullopt, 0.0};
    }
  });
}

template <Scalar T>
CashflowsTable table_of(std::span<const Leg<T>> legs, std::optional<Date> paid_from) {
  CashflowsTable table;
  for (std::size_t leg_index = 0; leg_index < legs.size(); ++leg_index) {
    const Leg<T>& leg = legs[leg_index];
    for (const CashflowType<T>& cashflow : leg.cashflows()) {
      // Tested before row_of, which may throw for a settled coupon without a fixing. With a
      // cut-off of 30 June, a flow paid on 29 June is dropped and one paid on 30 June stays; a
      // flow without a payment date is not filtered out.
      if (paid_from) {
        const std::optional<Date> payment = cashflow.payment_date();
        if (payment && *payment < *paid_from) continue;
      }
      Row row = row_of(cashflow);
      // The leg index is the position in the span, so a leg whose flows are all dropped leaves a
      // gap in the numbering.
      table.add_cashflow(row.payment_date, std::string(kind_name(cashflow.kind())), row.amount, row.fixing,
                         row.accrual_period, leg.currency(), std::nullopt, std::nullopt, leg_index);
    }
  }
  return table;
}

}  // namespace

template <Scalar T>
CashflowsTable standard_cashflows_table(std::span<const Leg<T>> legs) {
  return table_of(legs, std::nullopt);
}

template <Scalar T>
CashflowsTable standard_cashflows_table(std::span<const Leg<T>> legs, Date paid_from) {
  return table_of(legs, std::optional<Date>(paid_from));
}

// The template bodies are visible only here, so another scalar type needs its own instantiations
// beside these.
template CashflowsTable standard_cashflows_table<double>(std::span<const Leg<double>> legs);
template CashflowsTable standard_cashflows_table<Dual>(std::span<const Leg<Dual>> legs);
template CashflowsTable standard_cashflows_table<double>(std::span<const Leg<double>> legs, Date paid_from);
template CashflowsTable standard_cashflows_table<Dual>(std::span<const Leg<Dual>> legs, Date paid_from);

}  // namespace corvane
