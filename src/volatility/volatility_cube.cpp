/*
 * Serves a lookup by date through the virtual lookup by period, counted from reference_date().
 */
#include "volatility/volatility_cube.hpp"

#include "volatility/node_coordinates.hpp"

namespace corvane {

Dual VolatilityCube::volatility_from_date(Date date, Period tenor, double key) const {
  return volatility_from_period(expiry_period_between(reference_date(), date), tenor, key);
}

}  // namespace corvane
