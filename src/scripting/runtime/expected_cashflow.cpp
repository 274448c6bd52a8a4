#include "scripting/runtime/expected_cashflow.hpp"

#include <algorithm>

#include "scripting/evaluators/evaluator.hpp"

namespace corvane {

void merge_payments(std::vector<ExpectedCashflow>& cashflows, const std::vector<RecordedPayment>& payments, double weight,
                    Currency local) {
  // A date and currency is held once, and paths mostly pay in the same order: the entry
  // after the last one matched is tried before the search.
  std::size_t next = 0;
  for (const RecordedPayment& payment : payments) {
    const Currency currency = payment.currency.value_or(local);
    const auto matches = [&](const ExpectedCashflow& c) { return c.date == payment.date && c.currency == currency; };
    auto it = next < cashflows.size() && matches(cashflows[next])
                  ? cashflows.begin() + static_cast<std::ptrdiff_t>(next)
                  : std::find_if(cashflows.begin(), cashflows.end(), matches);
    next = static_cast<std::size_t>(it - cashflows.begin()) + 1;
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
