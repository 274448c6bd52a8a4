#include "models/option_formulas.hpp"

#include <cmath>
#include <limits>

#include "ad/scalar.hpp"
#include "math/probability/norm_cdf.hpp"
#include "utils/cv_error.hpp"

namespace corvane {
namespace {

constexpr double kInvSqrtTwoPi = 0.3989422804014327;
constexpr double kInfinity = std::numeric_limits<double>::infinity();

double normal_density(double x) { return std::exp(-0.5 * x * x) * kInvSqrtTwoPi; }

[[noreturn]] void invalid(const char* message) { throw CvError::invalid_value(message); }

enum class Form : bool { Plain, Ad };

// The checks every Black form makes, in the order their messages are documented. The AD
// forms accept a zero volatility, whose prices are the limits as it falls to 0.
void check_black_inputs(double forward, double strike, double volatility, double time, Form form) {
  if (strike <= 0.0) invalid("strike must be positive");
  if (time <= 0.0) invalid("time to expiry must be positive");
  if (form == Form::Plain && volatility <= 0.0) invalid("volatility must be positive");
  if (!std::isfinite(forward)) invalid("forward must be finite");
  if (forward < 0.0) invalid("forward must be non-negative");
  if (!std::isfinite(strike)) invalid("strike must be finite");
  if (!std::isfinite(volatility)) invalid("volatility must be finite");
  if (volatility < 0.0) invalid("volatility must be non-negative");
  if (!std::isfinite(time)) invalid("time to expiry must be finite");
}

// The checks of the Bachelier forms, in the order their messages are documented. As for
// Black, the AD forms accept a zero volatility. Finite inputs can still leave the doubles,
// and the price would then be inf or inf/inf: sigma sqrt(T) and F - K are checked too.
void check_bachelier_inputs(double forward, double strike, double volatility, double time, Form form) {
  if (time <= 0.0) invalid("time to expiry must be positive");
  if (form == Form::Plain && volatility <= 0.0) invalid("volatility must be positive");
  if (!std::isfinite(forward)) invalid("forward must be finite");
  if (!std::isfinite(strike)) invalid("strike must be finite");
  if (!std::isfinite(volatility)) invalid("volatility must be finite");
  if (volatility < 0.0) invalid("volatility must be non-negative");
  if (!std::isfinite(time)) invalid("time to expiry must be finite");
  if (!std::isfinite(volatility * std::sqrt(time))) invalid("volatility * sqrt(time to expiry) must be finite");
  if (!std::isfinite(forward - strike)) invalid("forward - strike must be finite");
}

// d1 and d2 on checked inputs, with s = sqrt(T). A total volatility of 0 or beyond the
// doubles would make them 0/0 or inf - inf; their limits keep the prices exact instead.
std::pair<double, double> black_d(double forward, double strike, double volatility, double s) {
  const double total = volatility * s;
  if (total == 0.0) {
    if (forward > strike) return {kInfinity, kInfinity};
    if (forward < strike) return {-kInfinity, -kInfinity};
    return {0.0, 0.0};
  }
  if (std::isinf(total)) return {kInfinity, -kInfinity};
  const double d1 = std::fma(0.5 * volatility, s, std::log(forward / strike) / total);
  const double d2 = std::fma(volatility, -s, d1);
  return {d1, d2};
}

double black_call_value(double forward, double strike, double d1, double d2) {
  return std::fma(forward, norm_cdf(d1), -strike * norm_cdf(d2));
}

// A function of (F, sigma) near a point: its value, slopes and curvatures there.
struct LocalExpansion {
  double value = 0.0;
  double d_forward = 0.0;
  double d_volatility = 0.0;
  double dd_forward = 0.0;
  double dd_cross = 0.0;
  double dd_volatility = 0.0;
};

// One tape node carrying the expansion: its partials are the slopes, and when an input
// carries forward directions the second-order terms give the nested parts their
// curvature, as the exact formula would. Without directions those terms are zero, so the
// node keeps two plain partials.
Dual record_expansion(const Dual& forward, const Dual& volatility, const LocalExpansion& g) {
  const double f = forward.value();
  const double v = volatility.value();
  if (!forward.directed() && !volatility.directed()) {
    return (forward - f) * g.d_forward + (volatility - v) * g.d_volatility + g.value;
  }
  return (forward - f) * (g.d_forward + (forward - f) * (0.5 * g.dd_forward) + (volatility - v) * g.dd_cross) +
         (volatility - v) * (g.d_volatility + (volatility - v) * (0.5 * g.dd_volatility)) + g.value;
}

// The value record_expansion gives an undirected pair, on plain numbers: the same
// operations in the same order, so the zero moves keep the sign of a zero price and the
// NaN of a slope that left the doubles exactly as the recorded node does.
double expansion_value(double f, double v, const LocalExpansion& g) {
  return (f - f) * g.d_forward + (v - v) * g.d_volatility + g.value;
}

// Curvatures that exceed the doubles (a subnormal forward times total volatility) cannot
// be carried; they are left out rather than turn the tape's partials into NaN.
double finite_or_zero(double x) { return std::isfinite(x) ? x : 0.0; }

// The sensitivities shared by the Black call and put: vega, gamma, vanna and volga, with
// their limits where the formula is 0/0 (a zero total volatility at the money) or 0 x inf
// (a density that underflows beside an infinite d).
struct BlackCurvature {
  double vega = 0.0;
  double gamma = 0.0;
  double vanna = 0.0;
  double volga = 0.0;
};

BlackCurvature black_curvature(double forward, double volatility, double s, double d1, double d2) {
  const double density = normal_density(d1);
  if (density == 0.0) return {};
  BlackCurvature c;
  c.vega = forward * density * s;
  const double total = volatility * s;
  if (total == 0.0) {
    // At the money as the volatility falls to 0: d1 = -d2 = total/2, so vega tends to
    // sqrt(T) F phi(0), vanna = phi(d1) s/2 and volga to 0, while gamma grows without bound.
    c.vanna = 0.5 * density * s;
    return c;
  }
  c.gamma = finite_or_zero(density / (forward * total));
  c.vanna = finite_or_zero(-density * d2 / volatility);
  c.volga = finite_or_zero(c.vega * d1 * d2 / volatility);
  return c;
}

enum class OptionSide : bool { Call, Put };

// The Black price and its slope in F from d1 and d2.
struct BlackValueAndDelta {
  double value;
  double delta;
};

BlackValueAndDelta black_value_and_delta(double f, double strike, double d1, double d2, OptionSide side) {
  if (side == OptionSide::Call) {
    const double n1 = norm_cdf(d1);
    return {std::fma(f, n1, -strike * norm_cdf(d2)), n1};
  }
  const double n1 = norm_cdf(-d1);
  return {std::fma(strike, norm_cdf(-d2), -f * n1), -n1};
}

// The Black price with its slopes and curvatures in (F, sigma), after the AD forms' checks.
LocalExpansion black_expansion(double f, double strike, double v, double time, OptionSide side) {
  check_black_inputs(f, strike, v, time, Form::Ad);
  const double s = std::sqrt(time);
  const auto [d1, d2] = black_d(f, strike, v, s);
  const BlackCurvature c = black_curvature(f, v, s, d1, d2);
  LocalExpansion g;
  const BlackValueAndDelta price = black_value_and_delta(f, strike, d1, d2, side);
  g.value = price.value;
  g.d_forward = price.delta;
  g.d_volatility = c.vega;
  g.dd_forward = c.gamma;
  g.dd_cross = c.vanna;
  g.dd_volatility = c.volga;
  return g;
}

Dual black_ad(const Dual& forward, double strike, const Dual& volatility, double time, OptionSide side) {
  return record_expansion(forward, volatility,
                          black_expansion(forward.value(), strike, volatility.value(), time, side));
}

// Beyond this F sqrt(T) the vega F phi(d1) sqrt(T) may leave the doubles; below it the vega
// is finite and non-negative whatever phi(d1) <= 1/sqrt(2 pi) is.
constexpr double kFiniteVegaBound = 1e300;

// The value black_ad's node has, without the curvatures nobody reads here: the vega enters
// that value only as (sigma - sigma) vega, which is +0 for any finite non-negative vega,
// so the density's exp and the curvatures' divisions are skipped wherever F sqrt(T)
// bounds the vega. Past the bound the whole expansion is made, so a vega that overflows
// still gives the NaN the recorded node gives.
double black_ad_value(double forward, double strike, double volatility, double time, OptionSide side) {
  check_black_inputs(forward, strike, volatility, time, Form::Ad);
  const double s = std::sqrt(time);
  if (!(forward * s <= kFiniteVegaBound)) {
    return expansion_value(forward, volatility, black_expansion(forward, strike, volatility, time, side));
  }
  const auto [d1, d2] = black_d(forward, strike, volatility, s);
  const BlackValueAndDelta price = black_value_and_delta(forward, strike, d1, d2, side);
  return (forward - forward) * price.delta + (volatility - volatility) * 0.0 + price.value;
}

// The Bachelier call or put with its slopes and curvatures in (F, sigma), v = sigma sqrt T
// and d = (F - K)/v: delta N(d) (put -N(-d)), vega sqrt(T) phi(d), gamma phi(d)/v, vanna
// -d phi(d)/sigma and volga sqrt(T) d^2 phi(d)/sigma, alike for both but delta. At a
// zero total volatility they are the limits as it falls to 0; the curvatures that grow
// without bound there, or meet 0 x inf beside an infinite d, are left out.
LocalExpansion bachelier_expansion(double forward, double strike, double volatility, double time, OptionSide side) {
  const double s = std::sqrt(time);
  const double total = volatility * s;
  const double moneyness = forward - strike;
  const double sign = side == OptionSide::Call ? 1.0 : -1.0;
  LocalExpansion g;
  if (total == 0.0) {
    const double intrinsic = sign * moneyness;
    g.value = intrinsic > 0.0 ? intrinsic : 0.0;
    if (moneyness == 0.0) {
      g.d_forward = 0.5 * sign;
      g.d_volatility = s * kInvSqrtTwoPi;
    } else {
      g.d_forward = intrinsic > 0.0 ? sign : 0.0;
    }
    return g;
  }
  const double d = moneyness / total;
  const double density = normal_density(d);
  const double in_the_money = norm_cdf(sign * d);
  g.value = std::fma(sign * moneyness, in_the_money, total * density);
  g.d_forward = sign * in_the_money;
  g.d_volatility = s * density;
  g.dd_forward = finite_or_zero(density / total);
  g.dd_cross = finite_or_zero(-d * density / volatility);
  g.dd_volatility = finite_or_zero(g.d_volatility * d * d / volatility);
  return g;
}

Dual bachelier_ad(const Dual& forward, double strike, const Dual& volatility, double time, OptionSide side) {
  check_bachelier_inputs(forward.value(), strike, volatility.value(), time, Form::Ad);
  return record_expansion(forward, volatility,
                          bachelier_expansion(forward.value(), strike, volatility.value(), time, side));
}

double bachelier_ad_value(double forward, double strike, double volatility, double time, OptionSide side) {
  check_bachelier_inputs(forward, strike, volatility, time, Form::Ad);
  return expansion_value(forward, volatility, bachelier_expansion(forward, strike, volatility, time, side));
}

}  // namespace

std::pair<double, double> d1_d2(double forward, double strike, double volatility, double time) {
  check_black_inputs(forward, strike, volatility, time, Form::Plain);
  return black_d(forward, strike, volatility, std::sqrt(time));
}

double black_call(double forward, double strike, double volatility, double time) {
  const auto [d1, d2] = d1_d2(forward, strike, volatility, time);
  return black_call_value(forward, strike, d1, d2);
}

double bachelier_call(double forward, double strike, double volatility, double time) {
  check_bachelier_inputs(forward, strike, volatility, time, Form::Plain);
  const double total = volatility * std::sqrt(time);
  const double moneyness = forward - strike;
  // A total volatility that underflows to 0 leaves the intrinsic value, not 0/0.
  if (total == 0.0) return moneyness > 0.0 ? moneyness : 0.0;
  const double d = moneyness / total;
  return std::fma(moneyness, norm_cdf(d), total * normal_density(d));
}

std::pair<Dual, Dual> d1_d2_ad(const Dual& forward, double strike, const Dual& volatility, double time) {
  const double f = forward.value();
  const double v = volatility.value();
  check_black_inputs(f, strike, v, time, Form::Ad);
  const double s = std::sqrt(time);
  const auto [d1, d2] = black_d(f, strike, v, s);
  const double total = v * s;
  // Slopes of d1 and d2: 1/(F total) in F, -d2/sigma and -d1/sigma in sigma.
  const double d_forward = 1.0 / (f * total);
  const double d1_volatility = -d2 / v;
  const double d2_volatility = -d1 / v;
  if (!std::isfinite(d1) || !std::isfinite(d2) || !std::isfinite(d_forward) || !std::isfinite(d1_volatility) ||
      !std::isfinite(d2_volatility)) {
    return {Dual::constant(d1), Dual::constant(d2)};
  }
  const double dd_forward = finite_or_zero(-d_forward / f);
  const double dd_cross = finite_or_zero(-d_forward / v);
  const double dd_volatility = finite_or_zero((d1 + d2) / (v * v));
  const LocalExpansion g1{d1, d_forward, d1_volatility, dd_forward, dd_cross, dd_volatility};
  const LocalExpansion g2{d2, d_forward, d2_volatility, dd_forward, dd_cross, dd_volatility};
  return {record_expansion(forward, volatility, g1), record_expansion(forward, volatility, g2)};
}

Dual black_call_ad(const Dual& forward, double strike, const Dual& volatility, double time) {
  return black_ad(forward, strike, volatility, time, OptionSide::Call);
}

Dual black_put_ad(const Dual& forward, double strike, const Dual& volatility, double time) {
  return black_ad(forward, strike, volatility, time, OptionSide::Put);
}

Dual bachelier_call_ad(const Dual& forward, double strike, const Dual& volatility, double time) {
  return bachelier_ad(forward, strike, volatility, time, OptionSide::Call);
}

Dual bachelier_put_ad(const Dual& forward, double strike, const Dual& volatility, double time) {
  return bachelier_ad(forward, strike, volatility, time, OptionSide::Put);
}

double black_call_ad_value(double forward, double strike, double volatility, double time) {
  return black_ad_value(forward, strike, volatility, time, OptionSide::Call);
}

double black_put_ad_value(double forward, double strike, double volatility, double time) {
  return black_ad_value(forward, strike, volatility, time, OptionSide::Put);
}

double bachelier_call_ad_value(double forward, double strike, double volatility, double time) {
  return bachelier_ad_value(forward, strike, volatility, time, OptionSide::Call);
}

double bachelier_put_ad_value(double forward, double strike, double volatility, double time) {
  return bachelier_ad_value(forward, strike, volatility, time, OptionSide::Put);
}

}  // namespace corvane
