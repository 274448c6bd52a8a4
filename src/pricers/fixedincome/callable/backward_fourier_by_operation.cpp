// The backward Fourier evolution written once over both number types, every operation
// an operation of the number type: over Dual each one is a tape node. It is the reference
// for the plain and adjoint paths of backward_fourier_value.cpp, and the path for inputs
// that carry forward directions, whose second-order parts those paths do not carry.
#include <cmath>
#include <cstddef>
#include <type_traits>
#include <vector>

#include "pricers/fixedincome/callable/backward_fourier_value.hpp"
#include "pricers/fixedincome/callable/fourier_evolution.hpp"
#include "pricers/fixedincome/callable/internal/fourier_checks.hpp"

namespace corvane {
namespace {

// The AD maximum and minimum: the first operand on a tie, and the AD number's NaN rule
// (a NaN first operand gives the second), in plain numbers as well.
template <Scalar T>
T at_least(const T& a, double b) {
  if constexpr (std::is_same_v<T, double>) {
    return a >= b ? a : b;
  } else {
    return max(a, b);
  }
}
template <Scalar T>
T larger(const T& a, const T& b) {
  if constexpr (std::is_same_v<T, double>) {
    return a >= b ? a : b;
  } else {
    return max(a, b);
  }
}
template <Scalar T>
T at_most(const T& a, double b) {
  if constexpr (std::is_same_v<T, double>) {
    return a <= b ? a : b;
  } else {
    return min(a, b);
  }
}

template <Scalar T>
T half_width(const FourierEvolutionInputs<T>& inputs, double decay) {
  using std::sqrt;
  T variance{};
  T largest_step{};
  T largest_state{};
  for (const T& v : inputs.variances) {
    if (!std::isnan(value(v))) largest_step = larger(largest_step, v);
    variance = decay * decay * variance + v;
    if (!std::isnan(value(variance))) largest_state = larger(largest_state, variance);
  }
  const T by_step = 6.0 * sqrt(largest_step);
  const T by_state = inputs.standard_deviations * sqrt(largest_state);
  return at_least(larger(by_step, by_state), 1e-4);
}

// phi_k such that discounting step k at exp(-(x + phi_k) dt) reprices the curve at every
// step end: Phi(t) = M(t)/2 - ln P(t), M the variance of the integral of x, H its
// covariance with x.
template <Scalar T>
std::vector<T> drift_shifts(const FourierEvolutionInputs<T>& inputs, double decay) {
  using std::log;
  const double dt = inputs.step;
  std::vector<T> shifts;
  shifts.reserve(inputs.variances.size());
  T variance{};
  T integral_variance{};
  T covariance{};
  T cumulative{};
  for (std::size_t k = 0; k < inputs.variances.size(); ++k) {
    const T next_variance = decay * decay * variance + inputs.variances[k];
    const T next_integral = integral_variance + 2.0 * dt * covariance + dt * dt * variance;
    const T next_cumulative = 0.5 * next_integral - log(inputs.discount_factors[k]);
    shifts.push_back((next_cumulative - cumulative) / dt);
    covariance = (covariance + variance * dt) * decay;
    variance = next_variance;
    integral_variance = next_integral;
    cumulative = next_cumulative;
  }
  return shifts;
}

}  // namespace

template <Scalar T>
T backward_fourier_value_by_operation(const FourierEvolutionInputs<T>& inputs, const T& spread) {
  using std::exp;
  const std::size_t n = fourier_detail::checked_step_count(inputs);
  check_fourier_budget(n, inputs.points, std::is_same_v<T, Dual>);
  const std::size_t points = inputs.points;
  const double dt = inputs.step;
  const double decay = std::exp(-inputs.mean_reversion * dt);

  const T h = half_width(inputs, decay);
  const T spacing = (2.0 / static_cast<double>(points)) * h;
  fourier_detail::check_grid(value(h), value(spacing));
  const std::vector<T> shifts = drift_shifts(inputs, decay);

  std::vector<T> states;
  states.reserve(points);
  for (std::size_t i = 0; i < points; ++i) states.push_back(static_cast<double>(i) * spacing - h);
  const T origin = -h;

  std::vector<T> values(points, inputs.cashflows[n]);
  for (std::size_t k = n; k-- > 0;) {
    const std::vector<T> diffused = gaussian_fourier_evolution<T>(values, inputs.variances[k], spacing);
    const std::optional<double>& call = inputs.call_prices[k];
    for (std::size_t i = 0; i < points; ++i) {
      const T decayed = states[i] * decay;
      const T continuation = interpolate_uniform<T>(diffused, origin, spacing, decayed);
      T held = continuation * exp(-(shifts[k] + states[i] + spread) * dt);
      // The issuer calls where the call price is below the holder's value; a NaN price
      // never calls, a NaN value is replaced by the price.
      if (call.has_value() && !std::isnan(*call)) held = at_most(held, *call);
      values[i] = held + inputs.cashflows[k];
    }
  }
  const T result = interpolate_uniform<T>(values, origin, spacing, T{});
  fourier_detail::check_value(value(result));
  return result;
}

template double backward_fourier_value_by_operation<double>(const FourierEvolutionInputs<double>&, const double&);
template Dual backward_fourier_value_by_operation<Dual>(const FourierEvolutionInputs<Dual>&, const Dual&);

}  // namespace corvane
