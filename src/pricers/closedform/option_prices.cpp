#include "pricers/closedform/option_prices.hpp"

#include <cmath>
#include <limits>

#include "math/probability/norm_cdf.hpp"

namespace corvane {
namespace {

// The probability of finishing in the money, N(d), from d = moneyness / total with the
// limits of a total volatility of 0: in or out of the money for certain, half at it.
double in_the_money(double d_numerator, double total, bool is_call) {
  double d = 0.0;
  if (total > 0.0) {
    d = d_numerator / total;
  } else if (d_numerator != 0.0) {
    d = d_numerator > 0.0 ? std::numeric_limits<double>::infinity() : -std::numeric_limits<double>::infinity();
  }
  if (std::isnan(d)) d = 0.0;
  return norm_cdf(is_call ? d : -d);
}

}  // namespace

double black_strike_slope(double forward, double strike, double volatility, double time, bool is_call) {
  const double total = volatility * std::sqrt(time);
  // d2 = (ln(F/K) - total^2/2) / total; an infinite total leaves d2 at -infinity, the call
  // worth F whatever the strike.
  if (std::isinf(total)) return is_call ? 0.0 : 1.0;
  const double probability = in_the_money(std::log(forward / strike) - 0.5 * total * total, total, is_call);
  return is_call ? -probability : probability;
}

double bachelier_strike_slope(double forward, double strike, double volatility, double time, bool is_call) {
  const double total = volatility * std::sqrt(time);
  const double probability = in_the_money(forward - strike, total, is_call);
  return is_call ? -probability : probability;
}

Dual with_strike_move(const Dual& price, double slope, const Dual& strike) {
  if (!strike.has_node()) return price;
  // strike - strike.value() is zero in value, so the price keeps its bits.
  return Dual(price + slope * (strike - strike.value()));
}

}  // namespace corvane
