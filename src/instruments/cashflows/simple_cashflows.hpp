// The cash flows of a fixed plain amount on a payment date: a Redemption repays notional,
// a Disbursement pays it out at the start, a ConstantAmount is any other known payment.
// Their amounts stay plain numbers in AD legs: they are terms, never tape variables.
//
//   Redemption r(1'000'000.0, Date(2030, 6, 15));   // r.amount() == 1e6
#pragma once

#include "time/date.hpp"

namespace corvane {

// The shared shape of the three kinds; the amount must be finite (CvError::InvalidValue
// "Cash-flow amount must be finite, got {amount}"), so a NaN never enters a leg.
class FixedAmountCashflow {
 public:
  FixedAmountCashflow(double amount, Date payment_date);

  double amount() const noexcept { return amount_; }
  Date payment_date() const noexcept { return payment_date_; }

  friend bool operator==(const FixedAmountCashflow&, const FixedAmountCashflow&) = default;

 private:
  double amount_;
  Date payment_date_;
};

class Redemption : public FixedAmountCashflow {
 public:
  using FixedAmountCashflow::FixedAmountCashflow;
};

class Disbursement : public FixedAmountCashflow {
 public:
  using FixedAmountCashflow::FixedAmountCashflow;
};

class ConstantAmount : public FixedAmountCashflow {
 public:
  using FixedAmountCashflow::FixedAmountCashflow;
};

}  // namespace corvane
