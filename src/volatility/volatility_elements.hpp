// The volatility elements of a pricing context: a surface or a cube under the market index
// it was built for, shared by every copy of the element (market data, Python views).
//
//   const Dual vol = store.volatility_surfaces.at(index).surface().volatility_from_date(expiry, strike);
#pragma once

#include "indices/market_element.hpp"
#include "volatility/volatility_cube.hpp"
#include "volatility/volatility_surface.hpp"

namespace corvane {

struct VolatilitySurfaceElement : MarketElement<VolatilitySurface> {
  using MarketElement::MarketElement;
  const VolatilitySurface& surface() const { return object(); }
  VolatilitySurface& surface_mut() const { return object_mut(); }
};

struct VolatilityCubeElement : MarketElement<VolatilityCube> {
  using MarketElement::MarketElement;
  const VolatilityCube& cube() const { return object(); }
  VolatilityCube& cube_mut() const { return object_mut(); }
};

}  // namespace corvane
