// The volatility elements of a pricing context: a surface or a cube under the market index
// it was built for, shared by every copy of the element (market data, Python views); and
// VolatilityElementsView, the surfaces and cubes of an element store as the calibrations
// below the context read them.
//
//   const Dual vol = store.volatility_surfaces.at(index).surface().volatility_from_date(expiry, strike);
//   const VolatilityCube& cube = store.volatility_elements().require_cube(MarketIndexKind::SOFR);
#pragma once

#include <unordered_map>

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

using VolatilitySurfaceElements = std::unordered_map<MarketIndex, VolatilitySurfaceElement>;
using VolatilityCubeElements = std::unordered_map<MarketIndex, VolatilityCubeElement>;

// Read-only; valid while the maps it refers to live.
struct VolatilityElementsView {
  const VolatilitySurfaceElements& surfaces;
  const VolatilityCubeElements& cubes;

  // NotFound "Volatility surface not found for index {index}" / "Volatility cube not found
  // for index {index}", the index in its display form.
  const VolatilitySurface& require_surface(const MarketIndex& index) const;
  const VolatilityCube& require_cube(const MarketIndex& index) const;
};

}  // namespace corvane
