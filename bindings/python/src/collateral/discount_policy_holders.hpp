// The objects behind the Python discount-policy classes, shared by their binding unit and
// by the classes that take them as arguments (the pricing context).
//
//   if (const CsaPolicyHolder* csa = held<CsaPolicyHolder>(obj)) return csa->value;
#pragma once

#include <utility>
#include <vector>

#include "discounting/fixed_income_discount_policy.hpp"
#include "discounting/single_curve_csa_discount_policy.hpp"

namespace corvane {

struct CsaPolicyHolder {
  SingleCurveCSADiscountPolicy value;
};

// The pairs as the constructor's dict gave them, one currency possibly twice (a code
// string and the Currency member); build() lets the later pair win.
struct FixedIncomePolicyHolder {
  std::vector<std::pair<Currency, MarketIndex>> risk_free_indices;
  bool prefer_instrument_index = true;

  FixedIncomeDiscountPolicy build() const;
};

}  // namespace corvane
