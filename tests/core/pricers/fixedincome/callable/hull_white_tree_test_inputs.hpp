// What the lattice tests share: a rising curve read at the step ends, the variances of a
// flat volatility, and a grid of semiannual coupons callable from a given step.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "models/hull_white_parameters.hpp"
#include "pricers/fixedincome/callable/bond_event_grid.hpp"

namespace corvane::lattice_testing {

// A curve of continuously compounded 4 % rising to 5 %, read at the step ends.
inline std::vector<double> discount_factors(std::uint64_t steps, double dt) {
  std::vector<double> factors;
  for (std::uint64_t i = 1; i <= steps; ++i) {
    const double t = static_cast<double>(i) * dt;
    factors.push_back(std::exp(-(0.04 + 0.001 * t) * t));
  }
  return factors;
}

inline std::vector<double> variances(double sigma, double alpha, std::uint64_t steps, double dt) {
  const std::vector<std::pair<double, double>> schedule = {{0.0, sigma}};
  return transition_variances<double>(schedule, steps, alpha, dt);
}

// A grid of semiannual 4 % coupons on 100 over `years`, callable at `strike` from step
// `first_call` on (none when 0).
inline BondEventGrid<double> coupon_grid(std::uint64_t steps, double years, std::optional<double> strike,
                                         std::uint64_t first_call) {
  BondEventGrid<double> grid;
  grid.steps = steps;
  grid.maturity = years;
  grid.cashflows.assign(steps + 1, 0.0);
  grid.call_prices.assign(steps + 1, std::nullopt);
  const std::uint64_t per_coupon = steps / static_cast<std::uint64_t>(2 * years);
  for (std::uint64_t j = per_coupon; j <= steps; j += per_coupon) {
    grid.cashflows[j] = 2.0;
    if (strike && first_call > 0 && j >= first_call && j < steps) grid.call_prices[j] = *strike;
  }
  grid.cashflows[steps] += 100.0;
  return grid;
}

}  // namespace corvane::lattice_testing
