/*
 * Finds the smile key for either direction of a pair: the stored direction is left to the free
 * smile_key, the inverse one is worked out here from reciprocals.
 */
#include "volatility/oriented_fx_vol_surface.hpp"

#include "volatility/strike_on_smile.hpp"

namespace corvane {

template <Scalar T>
T OrientedFxVolSurface::smile_key(const Strike& rule, const T& forward, const T& strike) const {
  const SmileKeying keying = surface_.surface().smile_keying();
  if (!inverted_) return corvane::smile_key(rule, RelativeStrike::AddedToForward, forward, strike, keying);
  if (keying == SmileKeying::Strike) return T(1.0 / strike);
  if (rule.kind() == StrikeKind::Atm) return constant_of<T>(0.0);
  // With F = 0.8 and K = 0.5 the key is 2 - 1.25 = 0.75, so a strike below the inverse forward
  // reads above the stored one.
  return T(1.0 / strike - 1.0 / forward);
}

template double OrientedFxVolSurface::smile_key<double>(const Strike&, const double&, const double&) const;
template Dual OrientedFxVolSurface::smile_key<Dual>(const Strike&, const Dual&, const Dual&) const;

}  // namespace corvane
