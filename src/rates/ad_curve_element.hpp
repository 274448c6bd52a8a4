// ADCurveElement: what a discount-curve, dividend-curve or credit-curve element of a pricing
// context holds: an AD yield curve whose inputs can be put on the tape, together with the
// sensitivities of its discount factors to those inputs found when it was bootstrapped.
//
//   element.curve_mut().put_pillars_on_tape();  const Dual df = element.curve().discount_factor(pay_date);
#pragma once

#include <vector>

#include "rates/pillars.hpp"
#include "rates/interest_rates_term_structure.hpp"

namespace corvane {

class ADCurveElement : public InterestRatesTermStructure<Dual>, public Pillars {
 public:
  // d(discount factor k)/d(pillar value i), one row per discount factor after the first;
  // null when the curve carries none.
  virtual const std::vector<std::vector<double>>* ift_sensitivities() const = 0;
};

}  // namespace corvane
