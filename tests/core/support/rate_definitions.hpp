// The simple-rate definitions the tests' coupons and deposits are quoted in.
//
//   MakeSwap().with_rate_definition(kThirty360Annual)  // 30/360 simple rates, annual
#pragma once

#include "rate_conventions/rate_definition.hpp"

namespace corvane {

inline const RateDefinition kThirty360Annual(DayCounter::Thirty360, Compounding::Simple, Frequency::Annual);
inline const RateDefinition kAct360Annual(DayCounter::Actual360, Compounding::Simple, Frequency::Annual);
inline const RateDefinition kAct360Semiannual(DayCounter::Actual360, Compounding::Simple, Frequency::Semiannual);

}  // namespace corvane
