/*
 * Raises a nested forward number to a plain power by the second-order chain rule.
 */
#include "ad/forward.hpp"

namespace corvane {

Fwd2 pow_plain_exponent(const Fwd2& x, double n) {
  const double v = v_part(x);
  const double f = std::pow(v, n);
  const double f1 = n == 0.0 ? 0.0 : n * std::pow(v, n - 1.0);
  const double c2 = n * (n - 1.0);
  // With n = 1 at x = 0, the product would be 0 * infinity, a NaN.
  const double f2 = c2 == 0.0 ? 0.0 : c2 * std::pow(v, n - 2.0);
  return make_fwd2(f, f1 * d1_part(x), f1 * d2_part(x),
                   f1 * d12_part(x) + f2 * d1_part(x) * d2_part(x));
}

}  // namespace corvane
