/*
 * Turns a lookup by date into the virtual lookup by period, counting from reference_date(), so a
 * derived surface implements the period forms alone. Its extrapolation and its errors then reach
 * date lookups unchanged, and the hint is passed through untouched.
 */
#include "volatility/volatility_surface.hpp"

#include "volatility/node_coordinates.hpp"

namespace corvane {

Dual VolatilitySurface::volatility_from_date(Date date, double key) const {
  return volatility_from_period(expiry_period_between(reference_date(), date), key);
}

double VolatilitySurface::plain_volatility_from_date(Date date, double key) const {
  return plain_volatility_from_period(expiry_period_between(reference_date(), date), key);
}

double VolatilitySurface::plain_volatility_from_date(Date date, double key, VolatilityLookupHint& hint) const {
  return plain_volatility_from_period(expiry_period_between(reference_date(), date), key, hint);
}

double VolatilitySurface::smile_slope_from_date(Date date, double key) const {
  return smile_slope(expiry_period_between(reference_date(), date), key);
}

}  // namespace corvane
