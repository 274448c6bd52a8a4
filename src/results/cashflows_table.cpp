/*
 * Adds a cash flow by pushing one entry onto each of nine parallel columns, so that one index
 * reads the same flow in all of them.
 */
#include "results/cashflows_table.hpp"

#include <utility>

namespace corvane {

void CashflowsTable::add_cashflow(Date payment_date_, std::string type_, double amount_, std::optional<double> fixing_,
                                  double accrual_period_, Currency currency_, std::optional<double> caplet_strike_,
                                  std::optional<double> floorlet_strike_, std::uint64_t leg_index_) {
  // size() counts this column alone, so the others must grow with it.
  payment_date.push_back(payment_date_);
  type.push_back(std::move(type_));
  amount.push_back(amount_);
  fixing.push_back(fixing_);
  accrual_period.push_back(accrual_period_);
  currency.push_back(currency_);
  caplet_strike.push_back(caplet_strike_);
  floorlet_strike.push_back(floorlet_strike_);
  leg_index.push_back(leg_index_);
}

}  // namespace corvane
