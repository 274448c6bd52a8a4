#include "volatility/oriented_fx_vol_surface.hpp"

namespace corvane {

Dual OrientedFxVolSurface::volatility_from_date(Date date, double strike) const {
  const double key = inverted_ ? 1.0 / strike : strike;
  return surface_.surface().volatility_from_date(date, key);
}

}  // namespace corvane
