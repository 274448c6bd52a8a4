// CashflowsTable: a position's cash flows as a column-wise table, one row per flow: payment
// date, kind, amount, fixing (floating coupons), accrual year fraction, currency, the
// caplet and floorlet strikes where a flow has them, and the position of its leg.
//
//   CashflowsTable t;  t.add_cashflow(Date(2025, 6, 30), "FixedRateCoupon", 21250.0, {}, 0.5, Currency::USD, {}, {}, 0);
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "currencies/currency.hpp"
#include "time/date.hpp"

namespace corvane {

struct CashflowsTable {
  std::vector<Date> payment_date;
  std::vector<std::string> type;
  std::vector<double> amount;
  std::vector<std::optional<double>> fixing;
  std::vector<double> accrual_period;
  std::vector<Currency> currency;
  std::vector<std::optional<double>> caplet_strike;
  std::vector<std::optional<double>> floorlet_strike;
  std::vector<std::uint64_t> leg_index;

  // Appends one row; the columns always keep equal lengths.
  void add_cashflow(Date payment_date, std::string type, double amount, std::optional<double> fixing,
                    double accrual_period, Currency currency, std::optional<double> caplet_strike,
                    std::optional<double> floorlet_strike, std::uint64_t leg_index);
  std::size_t size() const { return payment_date.size(); }

  friend bool operator==(const CashflowsTable&, const CashflowsTable&) = default;
};

}  // namespace corvane
