#include "models/hull_white.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "math/probability/norm_cdf.hpp"
#include "utils/cv_error.hpp"
#include "utils/json_errors.hpp"

namespace corvane {
namespace {

// Below this speed (1 - e^(-a x)) / a has lost its digits to cancellation and is x to
// within rounding, so the limit is used: prices stay continuous as a falls to 0.
constexpr double kTinyAlpha = 1e-12;

// Halving the sum overflows for ends beyond half the largest double; halve each end then.
double midpoint(double a, double b) {
  constexpr double kHalfMax = 8.988465674311579e307;
  if (std::fabs(a) <= kHalfMax && std::fabs(b) <= kHalfMax) return (a + b) / 2.0;
  return a / 2.0 + b / 2.0;
}

// The standard normal density.
double normal_density(double x) { return std::exp(-0.5 * x * x) / std::sqrt(2.0 * std::numbers::pi); }

// A put with the h of its formula: its slope in the bond's volatility, the discount factors
// and the strike held, is P(maturity) phi(h) (the strike's and the expiry factor's terms
// cancel). Without optionality there is no h.
template <Scalar T>
struct BondPut {
  T price;
  double h;
};

double bond_put_vega(double p_maturity, double h) { return p_maturity * normal_density(h); }

// The put at the bond's price volatility sigma_p, already checked finite, from the two
// discount factors already read.
template <Scalar T>
BondPut<T> put_at_bond_volatility(double sigma_p, const T& p_expiry, const T& p_maturity, const T& strike) {
  using std::log;
  const T strike_value = strike * p_expiry;
  // No optionality left: the put is worth its intrinsic value (the formula would be 0/0
  // at the money).
  if (sigma_p == 0.0) {
    if constexpr (std::same_as<T, double>) {
      return {std::max(strike_value - p_maturity, 0.0), std::nan("")};
    } else {
      return {value(strike_value) - value(p_maturity) > 0.0 ? Dual(strike_value - p_maturity) : Dual::constant(0.0),
              std::nan("")};
    }
  }
  const T h = fused_multiply_add(0.5 * sigma_p, sigma_p, T(log(p_maturity / strike_value))) / sigma_p;
  const T price = fused_multiply_add(strike_value, norm_cdf<T>(T(sigma_p - h)), T(-p_maturity * norm_cdf<T>(T(-h))));
  if (!std::isfinite(value(price))) {
    throw CvError::invalid_value("Hull-White bond put price must be finite, got " + json_float_text(value(price)) +
                                 " for strike " + json_float_text(value(strike)));
  }
  return {price, value(h)};
}

// The bond's volatility under the constant sigma. It enters the put only squared, so its
// sign (a negative sigma, a maturity before the expiry) does not matter.
double constant_sigma_bond_volatility(double alpha, double expiry, double maturity, double sigma) {
  const double sigma_p =
      std::fabs(sigma * hull_white_b(alpha, maturity - expiry) * std::sqrt(hull_white_variance_factor(alpha, expiry)));
  if (!std::isfinite(sigma_p)) {
    throw CvError::invalid_value("Hull-White bond option volatility must be finite, got " + json_float_text(sigma_p) +
                                 " for expiry " + json_float_text(expiry) + " and sigma " + json_float_text(sigma));
  }
  return sigma_p;
}

void check_factor_variance(double factor_variance) {
  if (!(std::isfinite(factor_variance) && factor_variance >= 0.0)) {
    throw CvError::invalid_value("Hull-White factor variance must be finite and non-negative, got " +
                                 json_float_text(factor_variance));
  }
}

// The bond's volatility when the factor's variance at the expiry is known.
double bond_volatility_at_variance(double alpha, double expiry, double maturity, double factor_variance) {
  const double sigma_p = std::fabs(hull_white_b(alpha, maturity - expiry)) * std::sqrt(factor_variance);
  if (!std::isfinite(sigma_p)) {
    throw CvError::invalid_value("Hull-White bond option volatility must be finite, got " + json_float_text(sigma_p) +
                                 " for expiry " + json_float_text(expiry) + " and factor variance " +
                                 json_float_text(factor_variance));
  }
  return sigma_p;
}

// One coupon of Jamshidian's decomposition, its discount factor read once per price.
template <Scalar T>
struct JamshidianCoupon {
  double time;
  T amount;
  T discount_factor;
  double b;  // B(expiry, time)
  T a;       // A(expiry, time)
  // The plain values of amount x A, which the root search reads some hundred times.
  double plain_amount;
  double plain_a;
};

// Over Dual the critical level moves with every input of the A factors: F(r) = sum c_i A_i
// e^(-B_i r) - 1 vanishes at r*, so dr* = -dF / F'(r*), F recorded with r* held plain and
// F' a plain slope. The one Newton step r* - F/F' has the value of the implicit form and its
// first derivatives. Plain numbers take the root as it is.
template <Scalar T>
T critical_level(std::span<const JamshidianCoupon<T>> coupons, double critical_rate) {
  if constexpr (std::same_as<T, double>) {
    return critical_rate;
  } else {
    Dual residual = Dual::constant(-1.0);
    double slope = 0.0;
    for (const JamshidianCoupon<T>& c : coupons) {
      const double discount = std::exp(-c.b * critical_rate);
      residual = residual + c.amount * c.a * discount;
      slope -= c.plain_amount * c.plain_a * c.b * discount;
    }
    if (!(std::isfinite(slope) && slope != 0.0)) {
      throw CvError::solver("Hull-White critical-rate derivative is not finite and non-zero: " + json_float_text(slope));
    }
    return critical_rate - residual / slope;
  }
}

// Jamshidian's sum of bond puts at the critical factor level. The factor's variance at the
// expiry enters twice: as half_variance in the bonds' A factors and through the bonds'
// volatilities, which bond_volatility(maturity) gives. The slope is that of the price in the
// variance: the puts' vegas times d sigma_p / d variance = sigma_p / (2 variance); the
// critical level's own move changes the strikes by amounts whose weighted sum is zero, so
// it adds nothing.
template <Scalar T, class BondVolatility>
PriceAtVariance<T> jamshidian_price(double alpha, const InterestRatesTermStructure<T>& curve,
                                    std::span<const std::pair<double, double>> schedule, const T& strike,
                                    double expiry, double half_variance, BondVolatility bond_volatility,
                                    bool with_slope) {
  using std::exp;
  using std::log;
  if (schedule.empty()) return {constant_of<T>(0.0), 0.0};
  // Every discount factor is read once here; the root search below evaluates the bond sum
  // some hundred times on these numbers alone. Any factor the curve refuses fails the price.
  const T p_expiry = curve.discount_factor_from_time(expiry);
  const T p_next_day = curve.discount_factor_from_time(expiry + 1.0 / 365.0);
  const T f0 = -(log(p_next_day) - log(p_expiry)) * 365.0;

  std::vector<JamshidianCoupon<T>> coupons;
  coupons.reserve(schedule.size());
  for (std::size_t i = 0; i < schedule.size(); ++i) {
    const auto [time, accrual] = schedule[i];
    const T amount = i + 1 == schedule.size() ? T(fused_multiply_add(strike, accrual, 1.0)) : T(strike * accrual);
    const T discount_factor = curve.discount_factor_from_time(time);
    const double b = hull_white_b(alpha, time - expiry);
    const T a = discount_factor / p_expiry * exp(b * f0 - half_variance * b * b);
    coupons.push_back({time, amount, discount_factor, b, a, value(amount), value(a)});
  }
  const auto bond_at_expiry = [&coupons](double r) {
    double sum = -0.0;
    for (const JamshidianCoupon<T>& c : coupons) sum += c.plain_amount * c.plain_a * std::exp(-c.b * r);
    return sum;
  };

  double lower = -0.5;
  for (int k = 0; k < 60 && !(bond_at_expiry(lower) >= 1.0); ++k) lower *= 2.0;
  double upper = 0.5;
  for (int k = 0; k < 60 && !(bond_at_expiry(upper) <= 1.0); ++k) upper *= 2.0;
  for (int step = 0; step < 200; ++step) {
    const double m = midpoint(lower, upper);
    const double previous_lower = lower;
    const double previous_upper = upper;
    if (bond_at_expiry(m) > 1.0) {
      lower = m;
    } else {
      upper = m;
    }
    // Once the bracket holds adjacent doubles it no longer moves: the remaining steps
    // would give the same bracket, so stopping changes no bit of the result.
    if (lower == previous_lower && upper == previous_upper) break;
  }
  const T critical = critical_level<T>(coupons, midpoint(lower, upper));

  T price = constant_of<T>(0.0);
  double slope = 0.0;
  const double variance = 2.0 * half_variance;
  for (const JamshidianCoupon<T>& c : coupons) {
    const T bond_strike = c.a * exp(-c.b * critical);
    const double sigma_p = bond_volatility(c.time);
    const BondPut<T> put = put_at_bond_volatility(sigma_p, p_expiry, c.discount_factor, bond_strike);
    price = fused_multiply_add(c.amount, put.price, price);
    if (with_slope && sigma_p > 0.0) {
      slope += c.plain_amount * bond_put_vega(value(c.discount_factor), put.h) * sigma_p / (2.0 * variance);
    }
  }
  return {price, slope};
}

}  // namespace

double hull_white_b(double alpha, double span) {
  if (std::fabs(alpha) < kTinyAlpha) return span;
  return -std::expm1(-alpha * span) / alpha;
}

double hull_white_variance_factor(double alpha, double t) {
  if (std::fabs(alpha) < kTinyAlpha) return t;
  return -std::expm1(-2.0 * alpha * t) / (2.0 * alpha);
}

HullWhite HullWhite::with_constant_volatility(double sigma) const& { return HullWhite(*this).with_constant_volatility(sigma); }

HullWhite HullWhite::with_constant_volatility(double sigma) && {
  vol_func = HullWhiteTimeDependentVolatility{{{0.0, sigma}}, std::nullopt, nullptr};
  return std::move(*this);
}

double HullWhite::bond_put_price(const InterestRatesTermStructure<double>& curve, double expiry, double maturity,
                                 double strike, double sigma) const {
  const double p_expiry = curve.discount_factor_from_time(expiry);
  const double p_maturity = curve.discount_factor_from_time(maturity);
  return put_at_bond_volatility(constant_sigma_bond_volatility(alpha, expiry, maturity, sigma), p_expiry, p_maturity,
                                strike)
      .price;
}

double HullWhite::bond_put_price_at_variance(const InterestRatesTermStructure<double>& curve, double expiry,
                                             double maturity, double strike, double factor_variance) const {
  return hull_white_bond_put_at_variance(alpha, curve, expiry, maturity, strike, factor_variance).price;
}

double HullWhite::swaption_price(const InterestRatesTermStructure<double>& curve,
                                 std::span<const std::pair<double, double>> schedule, double strike, double expiry,
                                 double sigma) const {
  const double half_variance = 0.5 * sigma * sigma * hull_white_variance_factor(alpha, expiry);
  return jamshidian_price<double>(
             alpha, curve, schedule, strike, expiry, half_variance,
             [&](double maturity) { return constant_sigma_bond_volatility(alpha, expiry, maturity, sigma); }, false)
      .price;
}

double HullWhite::swaption_price_at_variance(const InterestRatesTermStructure<double>& curve,
                                             std::span<const std::pair<double, double>> schedule, double strike,
                                             double expiry, double factor_variance) const {
  check_factor_variance(factor_variance);
  return jamshidian_price<double>(
             alpha, curve, schedule, strike, expiry, 0.5 * factor_variance,
             [&](double maturity) { return bond_volatility_at_variance(alpha, expiry, maturity, factor_variance); },
             false)
      .price;
}

template <Scalar T>
PriceAtVariance<T> hull_white_bond_put_at_variance(double alpha, const InterestRatesTermStructure<T>& curve,
                                                   double expiry, double maturity, const T& strike,
                                                   double factor_variance) {
  check_factor_variance(factor_variance);
  const T p_expiry = curve.discount_factor_from_time(expiry);
  const T p_maturity = curve.discount_factor_from_time(maturity);
  const double sigma_p = bond_volatility_at_variance(alpha, expiry, maturity, factor_variance);
  const BondPut<T> put = put_at_bond_volatility(sigma_p, p_expiry, p_maturity, strike);
  // sigma_p = |B| sqrt(variance), so d sigma_p / d variance = sigma_p / (2 variance).
  const double slope = sigma_p > 0.0 ? bond_put_vega(value(p_maturity), put.h) * sigma_p / (2.0 * factor_variance) : 0.0;
  return {put.price, slope};
}

template <Scalar T>
PriceAtVariance<T> hull_white_swaption_at_variance(double alpha, const InterestRatesTermStructure<T>& curve,
                                                   std::span<const std::pair<double, double>> schedule,
                                                   const T& strike, double expiry, double factor_variance) {
  check_factor_variance(factor_variance);
  return jamshidian_price<T>(
      alpha, curve, schedule, strike, expiry, 0.5 * factor_variance,
      [&](double maturity) { return bond_volatility_at_variance(alpha, expiry, maturity, factor_variance); }, true);
}

template PriceAtVariance<double> hull_white_bond_put_at_variance<double>(double, const InterestRatesTermStructure<double>&,
                                                                         double, double, const double&, double);
template PriceAtVariance<Dual> hull_white_bond_put_at_variance<Dual>(double, const InterestRatesTermStructure<Dual>&,
                                                                     double, double, const Dual&, double);
template PriceAtVariance<double> hull_white_swaption_at_variance<double>(double, const InterestRatesTermStructure<double>&,
                                                                         std::span<const std::pair<double, double>>,
                                                                         const double&, double, double);
template PriceAtVariance<Dual> hull_white_swaption_at_variance<Dual>(double, const InterestRatesTermStructure<Dual>&,
                                                                     std::span<const std::pair<double, double>>,
                                                                     const Dual&, double, double);

}  // namespace corvane
