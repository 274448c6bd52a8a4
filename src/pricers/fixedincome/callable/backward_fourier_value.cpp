#include "pricers/fixedincome/callable/backward_fourier_value.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "math/complex.hpp"
#include "math/fft.hpp"
#include "pricers/fixedincome/callable/fourier_evolution.hpp"
#include "pricers/fixedincome/callable/internal/fourier_checks.hpp"

namespace corvane {
namespace {

constexpr double kMinimumHalfWidth = 1e-4;

// The node count of the literal recording of one step, per grid point: two transforms of
// four nodes per butterfly (N/2 log2 N butterflies each), the spectrum's damping and the
// interpolation, discounting and call of every point.
std::uint64_t recorded_nodes_per_point(std::uint64_t points) {
  const auto log_points = static_cast<std::uint64_t>(std::bit_width(points) - 1);
  return 4 * log_points + 24;
}

// Running maximum of a list as the AD maximum takes it: on a tie neither operand is
// chosen, so the derivative of the maximum then reaches no entry (until a larger one).
struct RunningMaximum {
  double value = 0.0;
  std::optional<std::size_t> owner;

  void add(double x, std::size_t k) {
    if (std::isnan(x)) return;
    if (x > value) {
      value = x;
      owner = k;
    } else if (x == value) {
      owner.reset();
    }
  }
};

// The state grid's half-width max(6 sqrt(v_max), D sqrt(V_max), 1e-4), with what its
// derivative needs: which term was taken (none on a tie) and which step owns each maximum.
struct HalfWidth {
  double value = 0.0;
  RunningMaximum step_variance;
  RunningMaximum state_variance;
  enum class Term { None, Step, State } term = Term::None;
};

HalfWidth half_width(std::span<const double> variances, double decay, double standard_deviations) {
  HalfWidth h;
  double state = 0.0;
  for (std::size_t k = 0; k < variances.size(); ++k) {
    h.step_variance.add(variances[k], k);
    state = decay * decay * state + variances[k];
    h.state_variance.add(state, k);
  }
  const double by_step = 6.0 * std::sqrt(h.step_variance.value);
  const double by_state = standard_deviations * std::sqrt(h.state_variance.value);
  const double larger = by_step >= by_state ? by_step : by_state;
  h.value = larger >= kMinimumHalfWidth ? larger : kMinimumHalfWidth;
  if (kMinimumHalfWidth < larger) {
    if (by_state < by_step) h.term = HalfWidth::Term::Step;
    if (by_step < by_state) h.term = HalfWidth::Term::State;
  }
  return h;
}

// The Gaussian moments behind the drift shifts, kept per step for the adjoint sweep:
// V the state's variance, M the variance of its integral, H their covariance, all at the
// start of the step.
struct DriftShifts {
  std::vector<double> shifts;
  std::vector<double> state_variance;
};

DriftShifts drift_shifts(std::span<const double> variances, std::span<const double> discount_factors, double dt,
                         double decay) {
  const std::size_t n = variances.size();
  DriftShifts d;
  d.shifts.reserve(n);
  d.state_variance.reserve(n);
  double variance = 0.0;
  double integral_variance = 0.0;
  double covariance = 0.0;
  double cumulative = 0.0;
  for (std::size_t k = 0; k < n; ++k) {
    d.state_variance.push_back(variance);
    const double next_variance = decay * decay * variance + variances[k];
    const double next_integral = integral_variance + 2.0 * dt * covariance + dt * dt * variance;
    const double next_cumulative = 0.5 * next_integral - std::log(discount_factors[k]);
    d.shifts.push_back((next_cumulative - cumulative) / dt);
    covariance = (covariance + variance * dt) * decay;
    variance = next_variance;
    integral_variance = next_integral;
    cumulative = next_cumulative;
  }
  return d;
}

// Where a grid point's decayed state falls on the grid: the values at `below` and
// below + 1 weighted 1 - weight and weight, the flat ends as an end value with full weight.
struct Interpolation {
  std::size_t below;
  double weight;
};

Interpolation interpolation_at(double x, double origin, double spacing, std::size_t points) {
  const double u = (x - origin) / spacing;
  if (std::isnan(u)) throw CvError::invalid_value("Uniform interpolation position is not a number");
  if (u <= 0.0) return {0, 0.0};
  const double last = static_cast<double>(points - 1);
  if (u >= last) return {points - 2, 1.0};
  const double below = std::floor(u);
  return {static_cast<std::size_t>(below), u - below};
}

double interpolated(std::span<const double> values, const Interpolation& at) {
  return (1.0 - at.weight) * values[at.below] + at.weight * values[at.below + 1];
}

// One valuation in plain numbers. The grid, its interpolation positions and discount
// factors are set up once; the backward sweep runs the evolution and, when asked to keep
// its history, gives the adjoints of the value with respect to every input.
class FourierEvolution {
 public:
  struct Adjoints {
    std::vector<double> cashflows;
    std::vector<double> variances;
    std::vector<double> discount_factors;
    double spread = 0.0;
  };

  FourierEvolution(const FourierEvolutionInputs<double>& inputs, double spread)
      : inputs_(inputs),
        n_(fourier_detail::checked_step_count(inputs)),
        points_(inputs.points),
        dt_(inputs.step),
        decay_(std::exp(-inputs.mean_reversion * inputs.step)),
        spread_(spread),
        h_(half_width(inputs.variances, decay_, inputs.standard_deviations)),
        spacing_((2.0 / static_cast<double>(points_)) * h_.value) {
    fourier_detail::check_grid(h_.value, spacing_);
    drift_ = drift_shifts(inputs.variances, inputs.discount_factors, dt_, decay_);
    const double origin = -h_.value;
    const double period = spacing_ * static_cast<double>(points_);
    states_.reserve(points_);
    state_discounts_.reserve(points_);
    positions_.reserve(points_);
    frequencies_.reserve(points_);
    for (std::size_t i = 0; i < points_; ++i) {
      const double x = static_cast<double>(i) * spacing_ - h_.value;
      states_.push_back(x);
      state_discounts_.push_back(std::exp(-x * dt_));
      positions_.push_back(interpolation_at(x * decay_, origin, spacing_, points_));
      const double m = i <= points_ / 2 ? static_cast<double>(i) : static_cast<double>(i) - static_cast<double>(points_);
      frequencies_.push_back((2.0 * std::numbers::pi * m) / period);
    }
    root_ = interpolation_at(0.0, origin, spacing_, points_);
  }

  // Runs the evolution back to today; with `keep_history` the value vector entering each
  // step is kept for adjoints().
  double value(bool keep_history) {
    if (keep_history) history_.assign(n_ * points_, 0.0);
    std::vector<double> values(points_, inputs_.cashflows[n_]);
    std::vector<double> diffused(points_);
    for (std::size_t k = n_; k-- > 0;) {
      if (keep_history) std::copy(values.begin(), values.end(), history_.begin() + k * points_);
      diffuse(values, k, diffused);
      const double step_discount = std::exp(-(drift_.shifts[k] + spread_) * dt_);
      const std::optional<double>& call = inputs_.call_prices[k];
      const bool callable = call.has_value() && !std::isnan(*call);
      for (std::size_t i = 0; i < points_; ++i) {
        double held = interpolated(diffused, positions_[i]) * step_discount * state_discounts_[i];
        if (callable && !(held <= *call)) held = *call;
        values[i] = held + inputs_.cashflows[k];
      }
    }
    const double result = interpolated(values, root_);
    fourier_detail::check_value(result);
    return result;
  }

  // The derivatives of value(true)'s result. The convolution with a real even kernel is
  // a symmetric matrix, so the adjoint of a step's values is the same convolution of the
  // step's adjoints; the kernel's own adjoint is Re(U_j B_j) with U the spectrum of the
  // step's input and B the unscaled backward transform of its output adjoints over N.
  Adjoints adjoints() {
    Adjoints a;
    a.cashflows.assign(n_ + 1, 0.0);
    a.variances.assign(n_, 0.0);
    std::vector<double> shift_adjoints(n_, 0.0);
    double half_width_adjoint = 0.0;

    std::vector<double> adjoint(points_, 0.0);
    adjoint[root_.below] += 1.0 - root_.weight;
    adjoint[root_.below + 1] += root_.weight;

    std::vector<Complex<double>> spectrum(points_);
    std::vector<Complex<double>> back(points_);
    std::vector<double> diffused(points_);
    std::vector<double> diffused_adjoint(points_);
    const double length = static_cast<double>(points_);
    for (std::size_t k = 0; k < n_; ++k) {
      a.cashflows[k] = sum(adjoint);
      const std::span<const double> entering(history_.data() + k * points_, points_);
      spectrum_of(entering, spectrum);
      const std::vector<double>& damping = dampings(k);
      diffuse_spectrum(spectrum, damping, diffused);

      const double step_discount = std::exp(-(drift_.shifts[k] + spread_) * dt_);
      const std::optional<double>& call = inputs_.call_prices[k];
      const bool callable = call.has_value() && !std::isnan(*call);
      std::fill(diffused_adjoint.begin(), diffused_adjoint.end(), 0.0);
      double shift_adjoint = 0.0;
      for (std::size_t i = 0; i < points_; ++i) {
        const double continuation = interpolated(diffused, positions_[i]);
        const double held = continuation * step_discount * state_discounts_[i];
        // The AD minimum passes the derivative on only where the value is strictly
        // below the call price.
        if (callable && !(held < *call)) continue;
        const double held_adjoint = adjoint[i];
        const double rate_adjoint = -dt_ * held * held_adjoint;
        shift_adjoint += rate_adjoint;
        half_width_adjoint += (2.0 * static_cast<double>(i) / length - 1.0) * rate_adjoint;
        const double continuation_adjoint = step_discount * state_discounts_[i] * held_adjoint;
        diffused_adjoint[positions_[i].below] += (1.0 - positions_[i].weight) * continuation_adjoint;
        diffused_adjoint[positions_[i].below + 1] += positions_[i].weight * continuation_adjoint;
      }
      shift_adjoints[k] = shift_adjoint;
      a.spread += shift_adjoint;

      for (std::size_t j = 0; j < points_; ++j) back[j] = {diffused_adjoint[j], 0.0};
      fft_core<double>(back, false);
      double variance_adjoint = 0.0;
      for (std::size_t j = 0; j < points_; ++j) {
        back[j].re /= length;
        back[j].im /= length;
        const double kernel_adjoint = spectrum[j].re * back[j].re - spectrum[j].im * back[j].im;
        const double omega_squared = frequencies_[j] * frequencies_[j];
        variance_adjoint += kernel_adjoint * (-0.5 * omega_squared) * damping[j];
        half_width_adjoint += kernel_adjoint * damping[j] * inputs_.variances[k] * omega_squared / h_.value;
        back[j].re *= damping[j];
        back[j].im *= damping[j];
      }
      a.variances[k] += variance_adjoint;
      fft_core<double>(back, true);
      for (std::size_t j = 0; j < points_; ++j) adjoint[j] = back[j].re;
    }
    a.cashflows[n_] = sum(adjoint);
    a.discount_factors = moment_adjoints(shift_adjoints, half_width_adjoint, a.variances);
    return a;
  }

 private:
  static double sum(std::span<const double> x) {
    double s = 0.0;
    for (const double v : x) s += v;
    return s;
  }

  // A constant volatility gives every step the same variance, so the kernel is made again
  // only when the variance changes.
  const std::vector<double>& dampings(std::size_t k) {
    const double variance = inputs_.variances[k];
    if (damping_.size() == points_ && damping_variance_ == variance) return damping_;
    damping_.resize(points_);
    for (std::size_t j = 0; j < points_; ++j) {
      damping_[j] = std::exp(-0.5 * variance * frequencies_[j] * frequencies_[j]);
    }
    damping_variance_ = variance;
    return damping_;
  }

  void spectrum_of(std::span<const double> values, std::vector<Complex<double>>& spectrum) const {
    for (std::size_t j = 0; j < points_; ++j) spectrum[j] = {values[j], 0.0};
    fft_core<double>(spectrum, true);
  }

  // The backward transform of the damped spectrum over N, real parts; `spectrum` is kept.
  void diffuse_spectrum(const std::vector<Complex<double>>& spectrum, const std::vector<double>& damping,
                        std::vector<double>& out) {
    work_.resize(points_);
    for (std::size_t j = 0; j < points_; ++j) work_[j] = {spectrum[j].re * damping[j], spectrum[j].im * damping[j]};
    fft_core<double>(work_, false);
    const double length = static_cast<double>(points_);
    for (std::size_t j = 0; j < points_; ++j) out[j] = work_[j].re / length;
  }

  void diffuse(std::span<const double> values, std::size_t k, std::vector<double>& out) {
    work_.resize(points_);
    for (std::size_t j = 0; j < points_; ++j) work_[j] = {values[j], 0.0};
    fft_core<double>(work_, true);
    const std::vector<double>& damping = dampings(k);
    for (std::size_t j = 0; j < points_; ++j) {
      work_[j].re *= damping[j];
      work_[j].im *= damping[j];
    }
    fft_core<double>(work_, false);
    const double length = static_cast<double>(points_);
    for (std::size_t j = 0; j < points_; ++j) out[j] = work_[j].re / length;
  }

  // Carries the shifts' and the half-width's adjoints back through the moment recursion
  // and the maxima to the discount factors (returned) and the variances (added to).
  std::vector<double> moment_adjoints(std::span<const double> shift_adjoints, double half_width_adjoint,
                                      std::vector<double>& variance_adjoints) const {
    std::optional<std::size_t> state_owner;
    double state_max_adjoint = 0.0;
    if (h_.term == HalfWidth::Term::Step && h_.step_variance.owner) {
      variance_adjoints[*h_.step_variance.owner] +=
          half_width_adjoint * 6.0 * 0.5 / std::sqrt(h_.step_variance.value);
    }
    if (h_.term == HalfWidth::Term::State && h_.state_variance.owner) {
      state_owner = h_.state_variance.owner;
      state_max_adjoint = half_width_adjoint * inputs_.standard_deviations * 0.5 / std::sqrt(h_.state_variance.value);
    }

    std::vector<double> discount_adjoints(n_, 0.0);
    // Adjoints of V, M, H at the end of step k, carried from the last step back.
    double variance = 0.0;
    double integral = 0.0;
    double covariance = 0.0;
    for (std::size_t k = n_; k-- > 0;) {
      // Phi_(k+1) enters shift k with 1/dt and shift k + 1 with -1/dt.
      const double next_shift = k + 1 < n_ ? shift_adjoints[k + 1] : 0.0;
      const double cumulative = (shift_adjoints[k] - next_shift) / dt_;
      integral += 0.5 * cumulative;
      discount_adjoints[k] = -cumulative / inputs_.discount_factors[k];
      if (state_owner == k) variance += state_max_adjoint;
      variance_adjoints[k] += variance;
      const double previous_variance =
          decay_ * decay_ * variance + dt_ * dt_ * integral + decay_ * dt_ * covariance;
      const double previous_covariance = 2.0 * dt_ * integral + decay_ * covariance;
      variance = previous_variance;
      covariance = previous_covariance;
    }
    return discount_adjoints;
  }

  const FourierEvolutionInputs<double>& inputs_;
  std::size_t n_;
  std::size_t points_;
  double dt_;
  double decay_;
  double spread_;
  HalfWidth h_;
  double spacing_;
  DriftShifts drift_;
  std::vector<double> states_;
  std::vector<double> state_discounts_;  // exp(-x_i dt)
  std::vector<Interpolation> positions_;
  std::vector<double> frequencies_;  // omega_j
  Interpolation root_{};
  std::vector<double> history_;  // n x points, the values entering step k at row k
  std::vector<double> damping_;
  double damping_variance_ = 0.0;
  std::vector<Complex<double>> work_;
};

std::vector<double> values_of(std::span<const Dual> xs) {
  std::vector<double> v;
  v.reserve(xs.size());
  for (const Dual& x : xs) v.push_back(x.value());
  return v;
}

bool any_directed(std::span<const Dual> xs) {
  for (const Dual& x : xs) {
    if (x.directed()) return true;
  }
  return false;
}

// Adds partial * (x - value(x)) to the sum: zero in value, the partial as the pair.
void add_linear_term(Dual& sum, const Dual& x, double partial) {
  if (!x.has_node() || partial == 0.0) return;
  sum = sum + (x - x.value()) * partial;
}

}  // namespace

void check_fourier_budget(std::uint64_t steps, std::uint64_t points, bool per_operation) {
  const auto grid = [&] { return std::to_string(steps) + " steps by " + std::to_string(points) + " points"; };
  if (points != 0 && steps > kFourierCellBudget / points) {
    throw CvError::invalid_value("Fourier grid of " + grid() + " exceeds the budget of " +
                                 std::to_string(kFourierCellBudget) + " cells");
  }
  if (per_operation && steps * points > kFourierTapeNodeBudget / recorded_nodes_per_point(points)) {
    throw CvError::invalid_value("Fourier grid of " + grid() + " exceeds the tape budget of " +
                                 std::to_string(kFourierTapeNodeBudget) + " nodes");
  }
}

double backward_fourier_value(const FourierEvolutionInputs<double>& inputs, double spread) {
  check_fourier_budget(fourier_detail::checked_step_count(inputs), inputs.points, false);
  FourierEvolution evolution(inputs, spread);
  return evolution.value(false);
}

Dual backward_fourier_value(const FourierEvolutionInputs<Dual>& inputs, const Dual& spread) {
  const std::size_t n = fourier_detail::checked_step_count(inputs);
  if (any_directed(inputs.cashflows) || any_directed(inputs.variances) || any_directed(inputs.discount_factors) ||
      spread.directed()) {
    return backward_fourier_value_by_operation<Dual>(inputs, spread);
  }
  check_fourier_budget(n, inputs.points, false);
  const std::vector<double> cashflows = values_of(inputs.cashflows);
  const std::vector<double> variances = values_of(inputs.variances);
  const std::vector<double> discount_factors = values_of(inputs.discount_factors);
  const FourierEvolutionInputs<double> plain{cashflows,          inputs.call_prices, variances, discount_factors,
                                             inputs.step,        inputs.mean_reversion, inputs.points,
                                             inputs.standard_deviations};
  FourierEvolution evolution(plain, spread.value());
  const bool record = Tape::is_recording();
  const double result = evolution.value(record);
  if (!record) return Dual::constant(result);

  const FourierEvolution::Adjoints a = evolution.adjoints();
  Dual sum = Dual::constant(result);
  for (std::size_t j = 0; j <= n; ++j) add_linear_term(sum, inputs.cashflows[j], a.cashflows[j]);
  for (std::size_t k = 0; k < n; ++k) add_linear_term(sum, inputs.variances[k], a.variances[k]);
  for (std::size_t k = 0; k < n; ++k) add_linear_term(sum, inputs.discount_factors[k], a.discount_factors[k]);
  add_linear_term(sum, spread, a.spread);
  return sum;
}

}  // namespace corvane
