/*
 * Computes a^b and its two partials on nested and plain numbers. The negated test `!(a <= 0.0)`
 * sends NaN down the exp/log branch with positive bases. The plain overloads mirror the nested
 * formulas, so change both together.
 */
#include "ad/expr_functors.hpp"

#include <cmath>
#include <limits>

namespace corvane {
namespace {

bool is_integral(double x) { return std::isfinite(x) && std::trunc(x) == x; }

}  // namespace

Fwd2 pow_value(const Fwd2& a, const Fwd2& b) {
  if (!(v_part(a) <= 0.0)) return exp(b * log(a));
  // Only the exponent's value part is used here; its forward parts are dropped.
  return pow_plain_exponent(a, v_part(b));
}

PowParts pow_parts(const Fwd2& a, const Fwd2& b) {
  if (!(v_part(a) <= 0.0)) {
    const Fwd2 log_a = log(a);
    const Fwd2 r = exp(b * log_a);
    return {r, b * exp((b - 1.0) * log_a), log_a * r};
  }
  const double n = v_part(b);
  const Fwd2 base_slope = n == 0.0 ? Fwd2{} : pow_plain_exponent(a, n - 1.0) * n;
  const double exponent_slope =
      is_integral(n) || v_part(a) == 0.0 ? 0.0 : std::numeric_limits<double>::quiet_NaN();
  return {pow_plain_exponent(a, n), base_slope, make_fwd2(exponent_slope)};
}

double pow_value(double a, double b) {
  // Not std::pow, whose rounding may differ from the nested exp/log form.
  if (!(a <= 0.0)) return std::exp(b * std::log(a));
  return std::pow(a, b);
}

PlainPowParts pow_parts(double a, double b) {
  if (!(a <= 0.0)) {
    const double log_a = std::log(a);
    const double r = std::exp(b * log_a);
    return {r, b * std::exp((b - 1.0) * log_a), log_a * r};
  }
  // Without the zero case, a = 0, b = 0 would give inf * 0 = NaN.
  const double base_slope = b == 0.0 ? 0.0 : std::pow(a, b - 1.0) * b;
  const double exponent_slope = is_integral(b) || a == 0.0 ? 0.0 : std::numeric_limits<double>::quiet_NaN();
  return {std::pow(a, b), base_slope, exponent_slope};
}

}  // namespace corvane
