/*
 * Ties the closed-form price of the Brownian model to the Black formulas for calls and puts, and
 * checks that a zero strike is refused.
 */
#include "models/brownian_motion.hpp"

#include <gtest/gtest.h>

#include "models/option_formulas.hpp"
#include "support/expect_cv_error.hpp"

namespace corvane {
namespace {

TEST(BrownianMotion, ClosedFormIsTheBlackCallOrPutAndTheyKeepParity) {
  const Dual forward = Dual::constant(1.08);
  const Dual volatility = Dual::constant(0.09);
  const Dual call = BrownianMotion::closed_form_price(forward, volatility, 1.05, 0.75, true);
  const Dual put = BrownianMotion::closed_form_price(forward, volatility, 1.05, 0.75, false);
  // Exact equality, because the model should give the same number as the formula, not merely one
  // close to it.
  EXPECT_EQ(call.value(), black_call_ad(forward, 1.05, volatility, 0.75).value());
  EXPECT_EQ(put.value(), black_put_ad(forward, 1.05, volatility, 0.75).value());
  // Prices are undiscounted, so call minus put is forward minus strike, here 0.03.
  EXPECT_NEAR(call.value() - put.value(), 1.08 - 1.05, 1e-15);
}

TEST(BrownianMotion, ClosedFormRefusesAZeroStrike) {
  expect_cv_error([] { (void)BrownianMotion::closed_form_price(Dual::constant(1.0), Dual::constant(0.1), 0.0, 1.0, true); },
                  CvErrorKind::InvalidValue, "Invalid value error: strike must be positive");
}

}  // namespace
}  // namespace corvane
