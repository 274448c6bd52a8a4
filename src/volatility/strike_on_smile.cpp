/*
 * Turns a strike rule and a forward into the strike, and then that strike into the key its smile
 * is read at. Callers run rule_strike first and pass its result to smile_key with the same rule,
 * relative meaning and forward, or strike and key would disagree.
 */
#include "volatility/strike_on_smile.hpp"

namespace corvane {

template <Scalar T>
T rule_strike(const Strike& rule, RelativeStrike relative, const T& forward) {
  switch (rule.kind()) {
    case StrikeKind::Absolute: return constant_of<T>(rule.value());
    case StrikeKind::Atm: return forward;
    case StrikeKind::Relative:
      // At F = 0.04, Relative(0.25) is struck at 0.05, and smile_key gives the matching offset
      // 0.04 * 0.25 = 0.01.
      if (relative == RelativeStrike::ScalingForward) return T(forward * (1.0 + rule.value()));
      return T(rule.value() + forward);
  }
  return forward;
}

template <Scalar T>
T smile_key(const Strike& rule, RelativeStrike relative, const T& forward, const T& strike, SmileKeying keying) {
  if (keying == SmileKeying::Strike) return strike;
  switch (rule.kind()) {
    case StrikeKind::Atm: return constant_of<T>(0.0);
    case StrikeKind::Relative:
      if (relative == RelativeStrike::ScalingForward) return T(forward * rule.value());
      // Taking x directly, not (F + x) - F, avoids a rounding error that could miss the quoted
      // node.
      return constant_of<T>(rule.value());
    case StrikeKind::Absolute: break;
  }
  return T(strike - forward);
}

template double rule_strike<double>(const Strike&, RelativeStrike, const double&);
template Dual rule_strike<Dual>(const Strike&, RelativeStrike, const Dual&);
template double smile_key<double>(const Strike&, RelativeStrike, const double&, const double&, SmileKeying);
template Dual smile_key<Dual>(const Strike&, RelativeStrike, const Dual&, const Dual&, SmileKeying);

}  // namespace corvane
