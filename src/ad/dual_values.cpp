/*
 * Reads a run of AD numbers without recording anything on the tape; an empty run gives no values
 * and counts as undirected.
 */
#include "ad/dual_values.hpp"

#include <algorithm>

namespace corvane {

std::vector<double> values_of(std::span<const Dual> numbers) {
  std::vector<double> values;
  values.reserve(numbers.size());
  for (const Dual& x : numbers) values.push_back(x.value());
  return values;
}

bool any_directed(std::span<const Dual> numbers) {
  return std::any_of(numbers.begin(), numbers.end(), [](const Dual& x) { return x.directed(); });
}

}  // namespace corvane
