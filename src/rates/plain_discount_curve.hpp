// A plain-number copy of a discount-curve element, for the code that works without the
// tape (credit bootstrapping, simulations, scripts): the element's nodes, their values
// only, on a log-linear curve that extrapolates.
//
//   DiscountTermStructure<double> plain = to_f64_term_structure(element, DayCounter::Actual365);
#pragma once

#include "rates/curve_elements.hpp"
#include "rates/discount_term_structure.hpp"

namespace corvane {

// InvalidValue "Curve has no nodes" for a curve without nodes; otherwise the curve
// constructor's own errors. Nothing is recorded on the tape.
DiscountTermStructure<double> to_f64_term_structure(const DiscountCurveElement& element, DayCounter day_counter);

}  // namespace corvane
