#include "scripting/runtime/expected_cashflow.hpp"

#include <algorithm>

#include "scripting/visitors/evaluator.hpp"

namespace corvane {

void merge_payments(std::vector<ExpectedCashflow>& cashflows, const std::vector<RecordedPayment>& payments, double weight,
                    Currency local) {
  for (const RecordedPayment& payment : payments) {
    const Currency currency = payment.currency.value_or(local);
    const auto it = std::find_if(cashflows.begin(), cashflows.end(), [&](const ExpectedCashflow& c) {
      return c.date == payment.date && c.currency == currency;
    });
    if (it != cashflows.end()) {
      it->amount += payment.amount * weight;
      it->value += payment.value * weight;
    } else {
      cashflows.push_back({payment.amount * weight, payment.value * weight, payment.date, currency});
    }
  }
}

void sort_cashflows(std::vector<ExpectedCashflow>& cashflows) {
  std::stable_sort(cashflows.begin(), cashflows.end(),
                   [](const ExpectedCashflow& a, const ExpectedCashflow& b) { return a.date < b.date; });
}

}  // namespace corvane
