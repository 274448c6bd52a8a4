// The plain side of a run of AD numbers, for code that takes a valuation off the tape when
// it can: their values, and whether any carries forward parts, which only the numbers'
// own operations can carry on.
//
//   if (!any_directed(variances)) plain_lattice(values_of(variances));
#pragma once

#include <span>
#include <vector>

#include "ad/dual.hpp"

namespace corvane {

// value(x) of each number, in order.
std::vector<double> values_of(std::span<const Dual> numbers);
// Whether any number's forward parts may be non-zero (Dual::directed).
bool any_directed(std::span<const Dual> numbers);

}  // namespace corvane
