/*
 * Finds the surface or cube of a market index and turns a missing entry into a NotFound error, so
 * callers receive a reference and need no null check.
 */
#include "volatility/volatility_elements.hpp"

#include "utils/cv_error.hpp"

namespace corvane {

const VolatilitySurface& VolatilityElementsView::require_surface(const MarketIndex& index) const {
  const auto found = surfaces.find(index);
  if (found == surfaces.end()) throw CvError::not_found("Volatility surface not found for index " + index.to_string());
  // Nothing is copied: the caller borrows the object held by the element.
  return found->second.surface();
}

const VolatilityCube& VolatilityElementsView::require_cube(const MarketIndex& index) const {
  const auto found = cubes.find(index);
  if (found == cubes.end()) throw CvError::not_found("Volatility cube not found for index " + index.to_string());
  return found->second.cube();
}

}  // namespace corvane
