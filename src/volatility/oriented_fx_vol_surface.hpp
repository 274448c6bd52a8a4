// OrientedFxVolSurface: an FX volatility surface read for one direction of its pair. A
// surface quoted for EURUSD serves USDEUR at strike 1/K; the volatility itself is the same
// for both directions.
//
//   OrientedFxVolSurface view(element, /*inverted=*/true);  const Dual vol = view.volatility_from_date(expiry, 0.9);
#pragma once

#include "volatility/volatility_elements.hpp"

namespace corvane {

class OrientedFxVolSurface {
 public:
  OrientedFxVolSurface(VolatilitySurfaceElement surface, bool inverted)
      : surface_(std::move(surface)), inverted_(inverted) {}

  // The surface at key 1/strike when inverted, else at the strike; its errors unchanged
  // (a strike of 0 inverted is an infinite key, which no surface serves).
  Dual volatility_from_date(Date date, double strike) const;
  // Its value part on plain numbers, bit for bit, with the same errors.
  double plain_volatility_from_date(Date date, double strike) const;

  const VolatilitySurfaceElement& surface() const { return surface_; }
  bool inverted() const { return inverted_; }

 private:
  VolatilitySurfaceElement surface_;
  bool inverted_;
};

}  // namespace corvane
