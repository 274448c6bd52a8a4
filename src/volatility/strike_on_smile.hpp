// Where a product's strike rule (Absolute, Atm, Relative) reads a smile: the strike K the
// price is struck at and the key its volatility is read at, which agree on every surface.
// On a smile keyed by strike the key is K itself, the forward for Atm; on one keyed by
// offset from the forward it is K - F, so Atm reads the at-the-money quotes at 0 and an
// absolute strike the quotes around its distance from the forward. Written over Scalar: a
// strike or key that follows the forward carries its sensitivities over Dual, as a
// valuation rebuilt from a moved forward would move them.
//
//   const Dual k = rule_strike<Dual>(Strike::atm(), RelativeStrike::AddedToForward, forward);  // F
//   const Dual key = smile_key<Dual>(Strike::atm(), RelativeStrike::AddedToForward, forward, k,
//                                    surface.smile_keying());  // F by strike, 0 by offset
#pragma once

#include <cstdint>

#include "ad/scalar.hpp"
#include "volatility_indexing/smile_keying.hpp"
#include "volatility_indexing/strike.hpp"

namespace corvane {

// What a product's Relative(x) strike means against the forward F. An offset-keyed smile's
// own Relative quotes are struck at F + x, so a product whose Relative(x) means F (1 + x)
// reads such a smile at the offset F x.
enum class RelativeStrike : std::uint8_t {
  AddedToForward,  // F + x: equity and FX options, calibration baskets
  ScalingForward,  // F (1 + x): caps and caplets
};

// Absolute(x): x; Atm: F; Relative(x): F + x or F (1 + x), each a tape node over Dual when
// it follows the forward and a constant otherwise.
template <Scalar T>
T rule_strike(const Strike& rule, RelativeStrike relative, const T& forward);

// The key of `strike` (rule_strike's answer for `rule`) on a smile keyed as `keying`: the
// strike itself by strike; by offset Atm at 0 and an added Relative(x) at x exactly (the
// numbers the quotes themselves are keyed by), a scaling one at F x and Absolute(x) at
// x - F.
template <Scalar T>
T smile_key(const Strike& rule, RelativeStrike relative, const T& forward, const T& strike, SmileKeying keying);

extern template double rule_strike<double>(const Strike&, RelativeStrike, const double&);
extern template Dual rule_strike<Dual>(const Strike&, RelativeStrike, const Dual&);
extern template double smile_key<double>(const Strike&, RelativeStrike, const double&, const double&, SmileKeying);
extern template Dual smile_key<Dual>(const Strike&, RelativeStrike, const Dual&, const Dual&, SmileKeying);

}  // namespace corvane
