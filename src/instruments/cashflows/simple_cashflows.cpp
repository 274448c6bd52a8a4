/*
 * One constructor serves all three cash-flow kinds, which inherit it; zero and negative amounts
 * pass, NaN and infinities throw.
 */
#include "instruments/cashflows/simple_cashflows.hpp"

#include <cmath>

#include "utils/number_text.hpp"
#include "utils/cv_error.hpp"

namespace corvane {

FixedAmountCashflow::FixedAmountCashflow(double amount, Date payment_date)
    : amount_(amount), payment_date_(payment_date) {
  if (!std::isfinite(amount)) {
    throw CvError::invalid_value("Cash-flow amount must be finite, got " + number_text(amount));
  }
}

}  // namespace corvane
