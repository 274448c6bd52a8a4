// The objects behind the Python discount-policy classes, shared by their binding unit and
// by the classes that take them as arguments (the pricing context).
//
//   if (const CsaPolicyHolder* csa = held<CsaPolicyHolder>(obj)) return csa->value;
#pragma once

#include "discounting/fixed_income_discount_policy.hpp"
#include "discounting/single_curve_csa_discount_policy.hpp"

namespace corvane {

struct CsaPolicyHolder {
  SingleCurveCSADiscountPolicy value;
};

// The policy as the constructor's dict made it, each pair checked as it was read.
struct FixedIncomePolicyHolder {
  FixedIncomeDiscountPolicy value;
};

}  // namespace corvane
