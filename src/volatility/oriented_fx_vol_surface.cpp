#include "volatility/oriented_fx_vol_surface.hpp"

namespace corvane {

namespace {

double surface_key(double strike, bool inverted) { return inverted ? 1.0 / strike : strike; }

}  // namespace

Dual OrientedFxVolSurface::volatility_from_date(Date date, double strike) const {
  return surface_.surface().volatility_from_date(date, surface_key(strike, inverted_));
}

double OrientedFxVolSurface::plain_volatility_from_date(Date date, double strike) const {
  return surface_.surface().plain_volatility_from_date(date, surface_key(strike, inverted_));
}

}  // namespace corvane
