/*
 * Copies the wrapped curve's nodes in their order with each factor cut to its value; a curve
 * without nodes gives none.
 */
#include "pricers/fixedincome/primal_curve.hpp"

namespace corvane {

std::optional<std::vector<std::pair<Date, double>>> PrimalCurve::nodes() const {
  auto nodes = curve_.nodes();
  if (!nodes) return std::nullopt;
  std::vector<std::pair<Date, double>> plain;
  plain.reserve(nodes->size());
  for (const auto& [date, factor] : *nodes) plain.emplace_back(date, factor.value());
  return plain;
}

}  // namespace corvane
