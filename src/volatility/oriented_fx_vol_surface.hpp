// OrientedFxVolSurface: an FX volatility surface read for one direction of its pair. A
// surface quoted for EURUSD serves USDEUR too: an option struck at K on the forward F of
// USDEUR is the EURUSD option struck at 1/K on the forward 1/F, whose volatility is the same.
//
//   OrientedFxVolSurface view(element, /*inverted=*/true);
//   const Dual key = view.smile_key<Dual>(Strike::atm(), forward, forward);  // 1/F, or 0 by offset
#pragma once

#include "ad/scalar.hpp"
#include "volatility/volatility_elements.hpp"
#include "volatility_indexing/strike.hpp"

namespace corvane {

class OrientedFxVolSurface {
 public:
  OrientedFxVolSurface(VolatilitySurfaceElement surface, bool inverted)
      : surface_(std::move(surface)), inverted_(inverted) {}

  // The key at which the stored surface holds the volatility of an option on this direction
  // of the pair struck at `strike` by `rule` (an FX option's Relative(x) is struck at F + x)
  // on `forward`: smile_key's answer for the pair as stored; for the inverse pair 1/K on a
  // surface keyed by strike, and on one keyed by offset 0 for Atm and 1/K - 1/F otherwise.
  // A strike of 0 inverted is an infinite key, which no surface serves.
  template <Scalar T>
  T smile_key(const Strike& rule, const T& forward, const T& strike) const;

  const VolatilitySurfaceElement& surface() const { return surface_; }
  bool inverted() const { return inverted_; }

 private:
  VolatilitySurfaceElement surface_;
  bool inverted_;
};

extern template double OrientedFxVolSurface::smile_key<double>(const Strike&, const double&, const double&) const;
extern template Dual OrientedFxVolSurface::smile_key<Dual>(const Strike&, const Dual&, const Dual&) const;

}  // namespace corvane
