#include "models/hull_white.hpp"

#include <algorithm>
#include <cmath>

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

// The put at the bond's price volatility sigma_p, already checked finite, from the two
// discount factors already read.
double put_at_bond_volatility(double sigma_p, double p_expiry, double p_maturity, double strike) {
  const double strike_value = strike * p_expiry;
  // No optionality left: the put is worth its intrinsic value (the formula would be 0/0
  // at the money).
  if (sigma_p == 0.0) return std::max(strike_value - p_maturity, 0.0);
  const double h = std::fma(0.5 * sigma_p, sigma_p, std::log(p_maturity / strike_value)) / sigma_p;
  const double price = std::fma(strike_value, norm_cdf(sigma_p - h), -p_maturity * norm_cdf(-h));
  if (!std::isfinite(price)) {
    throw CvError::invalid_value("Hull-White bond put price must be finite, got " + json_float_text(price) +
                                 " for strike " + json_float_text(strike));
  }
  return price;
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
struct JamshidianCoupon {
  double time;
  double amount;
  double discount_factor;
  double b;  // B(expiry, time)
  double a;  // A(expiry, time)
};

// Jamshidian's sum of bond puts at the critical factor level. The factor's variance at the
// expiry enters twice: as half_variance in the bonds' A factors and through the bonds'
// volatilities, which bond_volatility(maturity) gives.
template <class BondVolatility>
double jamshidian_price(double alpha, const InterestRatesTermStructure<double>& curve,
                        std::span<const std::pair<double, double>> schedule, double strike, double expiry,
                        double half_variance, BondVolatility bond_volatility) {
  if (schedule.empty()) return 0.0;
  // Every discount factor is read once here; the root search below evaluates the bond sum
  // some hundred times on these numbers alone. Any factor the curve refuses fails the price.
  const double p_expiry = curve.discount_factor_from_time(expiry);
  const double p_next_day = curve.discount_factor_from_time(expiry + 1.0 / 365.0);
  const double f0 = -(std::log(p_next_day) - std::log(p_expiry)) * 365.0;

  std::vector<JamshidianCoupon> coupons;
  coupons.reserve(schedule.size());
  for (std::size_t i = 0; i < schedule.size(); ++i) {
    const auto [time, accrual] = schedule[i];
    const double amount = i + 1 == schedule.size() ? std::fma(strike, accrual, 1.0) : strike * accrual;
    const double discount_factor = curve.discount_factor_from_time(time);
    const double b = hull_white_b(alpha, time - expiry);
    const double a = discount_factor / p_expiry * std::exp(b * f0 - half_variance * b * b);
    coupons.push_back({time, amount, discount_factor, b, a});
  }
  const auto bond_at_expiry = [&coupons](double r) {
    double sum = -0.0;
    for (const JamshidianCoupon& c : coupons) sum += c.amount * c.a * std::exp(-c.b * r);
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
  const double critical_rate = midpoint(lower, upper);

  double price = 0.0;
  for (const JamshidianCoupon& c : coupons) {
    const double bond_strike = c.a * std::exp(-c.b * critical_rate);
    price = std::fma(c.amount, put_at_bond_volatility(bond_volatility(c.time), p_expiry, c.discount_factor, bond_strike),
                     price);
  }
  return price;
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
  vol_func = HullWhiteTimeDependentVolatility{{{0.0, sigma}}, std::nullopt, std::nullopt};
  return std::move(*this);
}

double HullWhite::bond_put_price(const InterestRatesTermStructure<double>& curve, double expiry, double maturity,
                                 double strike, double sigma) const {
  const double p_expiry = curve.discount_factor_from_time(expiry);
  const double p_maturity = curve.discount_factor_from_time(maturity);
  return put_at_bond_volatility(constant_sigma_bond_volatility(alpha, expiry, maturity, sigma), p_expiry, p_maturity,
                                strike);
}

double HullWhite::bond_put_price_at_variance(const InterestRatesTermStructure<double>& curve, double expiry,
                                             double maturity, double strike, double factor_variance) const {
  check_factor_variance(factor_variance);
  const double p_expiry = curve.discount_factor_from_time(expiry);
  const double p_maturity = curve.discount_factor_from_time(maturity);
  return put_at_bond_volatility(bond_volatility_at_variance(alpha, expiry, maturity, factor_variance), p_expiry,
                                p_maturity, strike);
}

double HullWhite::swaption_price(const InterestRatesTermStructure<double>& curve,
                                 std::span<const std::pair<double, double>> schedule, double strike, double expiry,
                                 double sigma) const {
  const double half_variance = 0.5 * sigma * sigma * hull_white_variance_factor(alpha, expiry);
  return jamshidian_price(alpha, curve, schedule, strike, expiry, half_variance, [&](double maturity) {
    return constant_sigma_bond_volatility(alpha, expiry, maturity, sigma);
  });
}

double HullWhite::swaption_price_at_variance(const InterestRatesTermStructure<double>& curve,
                                             std::span<const std::pair<double, double>> schedule, double strike,
                                             double expiry, double factor_variance) const {
  check_factor_variance(factor_variance);
  return jamshidian_price(alpha, curve, schedule, strike, expiry, 0.5 * factor_variance, [&](double maturity) {
    return bond_volatility_at_variance(alpha, expiry, maturity, factor_variance);
  });
}

}  // namespace corvane
