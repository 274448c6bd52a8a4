// ExpectedCashflow: a script's payments on one date in one currency, averaged over the
// paths: the mean amount before discounting and the mean deflated value.
//
//   merge_payments(cashflows, evaluator.recorded_payments(), 1.0 / n, Currency::USD);
#pragma once

#include <vector>

#include "currencies/currency.hpp"
#include "time/date.hpp"

namespace corvane {

struct RecordedPayment;

struct ExpectedCashflow {
  double amount = 0.0;
  double value = 0.0;
  Date date;
  Currency currency = Currency::USD;
};

// Adds each payment times `weight` to the entry of its date and currency (a payment naming
// no currency is in `local`), appending an entry on first sight.
void merge_payments(std::vector<ExpectedCashflow>& cashflows, const std::vector<RecordedPayment>& payments, double weight,
                    Currency local);

// By date, entries of one date in the order they first appeared.
void sort_cashflows(std::vector<ExpectedCashflow>& cashflows);

}  // namespace corvane
