// The entry checks shared by the coupon kinds: a notional or a fixing that is not finite
// is refused where it enters, so it can never surface later as a NaN amount (a NaN fixing
// would otherwise pass a collar's min/max and silently pay a bound).
#pragma once

#include "ad/scalar.hpp"

namespace corvane::cashflows_internal {

// CvError::InvalidValue "Coupon notional must be finite, got {notional}".
void require_finite_notional(double notional);
// CvError::InvalidValue "Fixing must be finite, got {fixing}".
void require_finite_fixing(double fixing);

}  // namespace corvane::cashflows_internal
