#include "pricers/fixedincome/callable/backward_fourier_value.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "ad/dual_values.hpp"
#include "ad/recorded_gradient.hpp"
#include "math/complex.hpp"
#include "math/fft.hpp"
#include "pricers/fixedincome/callable/fourier_evolution.hpp"
#include "pricers/fixedincome/callable/internal/fourier_checks.hpp"
#include "utils/spare_storage.hpp"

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

// phi_k such that discounting step k at exp(-(x + phi_k) dt) reprices the curve at every
// step end: Phi(t) = M(t)/2 - ln P(t), with V the state's variance, M the variance of its
// integral and H their covariance.
struct DriftShifts {
  std::vector<double> shifts;
};

DriftShifts drift_shifts(std::span<const double> variances, std::span<const double> discount_factors, double dt,
                         double decay) {
  const std::size_t n = variances.size();
  DriftShifts d;
  d.shifts.reserve(n);
  double variance = 0.0;
  double integral_variance = 0.0;
  double covariance = 0.0;
  double cumulative = 0.0;
  for (std::size_t k = 0; k < n; ++k) {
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

// The spectra of kernels applied through the FFT that one evolution keeps for reuse,
// in values (32 MiB); beyond it a kernel is made again at each use, as its own step's
// transforms cost as much anyway.
constexpr std::size_t kKeptSpectrumCells = std::size_t{1} << 22;
// The spectra of the values entering every step, kept by a valuation with history for
// the adjoint sweep up to this many cells (128 MiB); a longer grid transforms them again.
constexpr std::size_t kKeptHistorySpectrumCells = std::size_t{1} << 23;

// What a valuation with sensitivities keeps for its adjoint sweep, lent by the thread
// between valuations: a thirty-year bond at the default grid keeps some 35 MB, whose
// fresh pages, faulted in at every evaluation, would cost more than its transforms.
struct HeldEvolution {
  std::unique_ptr<double[]> history;
  std::size_t history_cells = 0;
  std::unique_ptr<Complex<double>[]> spectra;
  std::size_t spectra_cells = 0;

  std::uint64_t bytes() const {
    return static_cast<std::uint64_t>(history_cells) * sizeof(double) +
           static_cast<std::uint64_t>(spectra_cells) * sizeof(Complex<double>);
  }
};

// `storage` of `cells` grown to at least `wanted` cells, left as it is when it has them:
// the old storage is freed before the new is taken, and the count stays true if that throws.
template <class Cell>
void grown_to(std::size_t wanted, std::unique_ptr<Cell[]>& storage, std::size_t& cells) {
  if (cells >= wanted) return;
  storage.reset();
  cells = 0;
  storage = std::make_unique_for_overwrite<Cell[]>(wanted);
  cells = wanted;
}

// Enough for the history and spectra of a fifty-year bond at the default grid.
constexpr std::uint64_t kMaxSpareHeldBytes = std::uint64_t{192} << 20;

using SpareHeldEvolution = SpareStorage<HeldEvolution, kMaxSpareHeldBytes>;

}  // namespace

namespace fourier_detail {

// The valuation in plain numbers. What does not depend on the spread (the grid, its
// interpolation positions and discount factors, the drift fit, the step kernels) is set
// up once, so valuations at several spreads share it; the backward sweep runs the
// evolution and, when asked to keep its history, gives the adjoints of the value with
// respect to every input.
class FourierEvolution {
 public:
  struct Adjoints {
    std::vector<double> cashflows;
    std::vector<double> variances;
    std::vector<double> discount_factors;
    double spread = 0.0;
  };

  explicit FourierEvolution(const FourierEvolutionInputs<double>& inputs)
      : inputs_(inputs),
        n_(fourier_detail::checked_step_count(inputs)),
        points_(inputs.points),
        dt_(inputs.step),
        decay_(std::exp(-inputs.mean_reversion * inputs.step)),
        h_(half_width(inputs.variances, decay_, inputs.standard_deviations)),
        spacing_((2.0 / static_cast<double>(points_)) * h_.value) {
    fourier_detail::check_grid(h_.value, spacing_);
    drift_ = drift_shifts(inputs.variances, inputs.discount_factors, dt_, decay_);
    const double origin = -h_.value;
    const double period = spacing_ * static_cast<double>(points_);
    state_discounts_.reserve(points_);
    positions_.reserve(points_);
    frequencies_.reserve(points_);
    for (std::size_t i = 0; i < points_; ++i) {
      const double x = static_cast<double>(i) * spacing_ - h_.value;
      state_discounts_.push_back(std::exp(-x * dt_));
      positions_.push_back(interpolation_at(x * decay_, origin, spacing_, points_));
      const double m = i <= points_ / 2 ? static_cast<double>(i) : static_cast<double>(i) - static_cast<double>(points_);
      frequencies_.push_back((2.0 * std::numbers::pi * m) / period);
    }
    root_ = interpolation_at(0.0, origin, spacing_, points_);
    // Steps of the same variance share one kernel: the variances of a constant
    // volatility differ in their last bits from step to step, a handful of values in turn.
    kernel_of_step_.reserve(n_);
    std::map<std::uint64_t, std::size_t> kernel_of_variance;
    for (std::size_t k = 0; k < n_; ++k) {
      const auto [at, added] =
          kernel_of_variance.try_emplace(std::bit_cast<std::uint64_t>(inputs.variances[k]), kernels_.size());
      if (added) kernels_.emplace_back();
      kernel_of_step_.push_back(at->second);
    }
  }

  FourierEvolution(const FourierEvolution&) = delete;
  FourierEvolution& operator=(const FourierEvolution&) = delete;
  ~FourierEvolution() {
    if (!held_) return;
    const std::uint64_t bytes = held_->bytes();
    SpareHeldEvolution::give_back(std::move(*held_), bytes);
  }

  // Runs the evolution back to today at `spread`; with `keep_history` the holder's value
  // of each step before the call (which gives the values entering the step before) is
  // kept for adjoints().
  double value(double spread, bool keep_history) {
    spread_ = spread;
    // Every cell of the history is written below before adjoints() reads it.
    const std::size_t cells = n_ * points_;
    if (keep_history) {
      if (!held_) held_ = SpareHeldEvolution::take();
      grown_to(cells, held_->history, held_->history_cells);
    }
    spectra_kept_ = keep_history && cells <= kKeptHistorySpectrumCells;
    if (spectra_kept_) grown_to(cells, held_->spectra, held_->spectra_cells);
    values_.assign(points_, inputs_.cashflows[n_]);
    diffused_.resize(points_);
    spectrum_.resize(points_);
    for (std::size_t k = n_; k-- > 0;) {
      const StepKernel& step_kernel = kernel(k);
      if (step_kernel.direct) {
        convolve(step_kernel.taps, values_, diffused_);
      } else {
        const std::span<Complex<double>> spectrum =
            spectra_kept_ ? std::span<Complex<double>>(held_->spectra.get() + k * points_, points_) : spectrum_;
        spectrum_of(values_, spectrum);
        diffuse_spectrum(spectrum, step_kernel.damping, diffused_);
      }
      const double step_discount = std::exp(-(drift_.shifts[k] + spread_) * dt_);
      if (keep_history) {
        discount_and_call<true>(k, step_discount);
      } else {
        discount_and_call<false>(k, step_discount);
      }
    }
    const double result = interpolated(values_, root_);
    fourier_detail::check_value(result);
    return result;
  }

  // The derivatives of value(spread, true)'s result, from the history it kept (no step is
  // convolved forward again). The convolution with a real even kernel is a symmetric
  // matrix, so the adjoint of a step's values is the same convolution of the step's
  // adjoints. Through the spectrum, the kernel's own adjoint is Re(U_j B_j) with U
  // the spectrum of the step's input and B the unscaled backward transform of its output
  // adjoints over N; through the taps, it is the correlation of the output adjoints with
  // the input, carried to the variance and the half-width by the taps' derivatives.
  Adjoints adjoints() {
    Adjoints a;
    a.cashflows.assign(n_ + 1, 0.0);
    a.variances.assign(n_, 0.0);
    std::vector<double> shift_adjoints(n_, 0.0);
    double half_width_adjoint = 0.0;

    std::vector<double> adjoint(points_, 0.0);
    adjoint[root_.below] += 1.0 - root_.weight;
    adjoint[root_.below + 1] += root_.weight;

    std::vector<Complex<double>> back(points_);
    std::vector<double> entering(points_);
    std::vector<double> diffused_adjoint(points_);
    const double length = static_cast<double>(points_);
    for (std::size_t k = 0; k < n_; ++k) {
      a.cashflows[k] = sum(adjoint);
      StepKernel& step_kernel = kernel(k);
      std::span<const Complex<double>> spectrum = spectrum_;
      if (step_kernel.direct) {
        derivative_taps(step_kernel);
        entering_values(k, entering);
      } else if (spectra_kept_) {
        spectrum = std::span<const Complex<double>>(held_->spectra.get() + k * points_, points_);
      } else {
        entering_values(k, entering);
        spectrum_of(entering, spectrum_);
      }

      const double step_discount = std::exp(-(drift_.shifts[k] + spread_) * dt_);
      const std::optional<double>& call = inputs_.call_prices[k];
      const bool callable = call.has_value() && !std::isnan(*call);
      const double* held_values = held_->history.get() + k * points_;
      std::fill(diffused_adjoint.begin(), diffused_adjoint.end(), 0.0);
      double shift_adjoint = 0.0;
      for (std::size_t i = 0; i < points_; ++i) {
        const double held = held_values[i];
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

      if (step_kernel.direct) {
        const KernelAdjoint kernel_adjoint = convolution_adjoint(step_kernel, entering, diffused_adjoint, adjoint);
        a.variances[k] += kernel_adjoint.variance;
        half_width_adjoint += kernel_adjoint.half_width;
        continue;
      }
      const std::vector<double>& damping = step_kernel.damping;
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
  // The values leaving step k from its continuation values: discounted, called, its cash
  // added; with `kKeep`, the holder's values before the call kept in the history.
  template <bool kKeep>
  void discount_and_call(std::size_t k, double step_discount) {
    const std::optional<double>& call = inputs_.call_prices[k];
    const bool callable = call.has_value() && !std::isnan(*call);
    double* kept = kKeep ? held_->history.get() + k * points_ : nullptr;
    for (std::size_t i = 0; i < points_; ++i) {
      double held = interpolated(diffused_, positions_[i]) * step_discount * state_discounts_[i];
      if constexpr (kKeep) kept[i] = held;
      if (callable && !(held <= *call)) held = *call;
      values_[i] = held + inputs_.cashflows[k];
    }
  }

  static double sum(std::span<const double> x) {
    double s = 0.0;
    for (const double v : x) s += v;
    return s;
  }

  // The convolution of one step: its spectrum's damping and, where the kernel is narrow
  // enough, its taps in state space. The taps are the backward transform of the damping
  // over N, the same circular convolution the spectrum applies, cut where they fall below
  // 1e-15 of their sum (the transform's own rounding leaves every tap some 1e-17 off, so
  // a lower cut would keep them all); the cut moves a value by about its rounding, and a
  // convolution over a few dozen taps costs a fraction of two transforms. The taps'
  // derivatives in the variance and in the half-width serve the adjoint sweep only, so
  // they are made by its first use of the kernel.
  struct StepKernel {
    bool made = false;
    double variance = 0.0;
    bool direct = false;
    std::vector<double> damping;  // kept while the kernel is applied through the spectrum
    std::vector<double> taps;     // kappa_m at m + reach, m = -reach .. reach
    std::vector<double> variance_taps;
    std::vector<double> width_taps;
  };

  struct KernelAdjoint {
    double variance = 0.0;
    double half_width = 0.0;
  };

  // The kernel of step k, made at its first use.
  StepKernel& kernel(std::size_t k) {
    StepKernel& kept = kernels_[kernel_of_step_[k]];
    if (kept.made) return kept;
    const double variance = inputs_.variances[k];
    damping_of(variance, damping_);
    real_backward_transform(damping_, full_);
    double total = 0.0;
    for (const double tap : full_) total += std::fabs(tap);
    const double cut = 1e-15 * total;
    std::size_t reach = 0;
    for (std::size_t m = 1; m <= points_ / 2; ++m) {
      if (std::fabs(full_[m]) > cut || std::fabs(full_[points_ - m]) > cut) reach = m;
    }
    const auto log_points = static_cast<std::size_t>(std::bit_width(points_) - 1);
    const bool direct = 2 * reach + 1 < points_ && 2 * reach + 1 <= 8 * log_points;
    StepKernel& made = direct || kept_spectrum_cells_ + points_ <= kKeptSpectrumCells ? kept : unkept_;
    made.variance = variance;
    made.direct = direct;
    if (direct) {
      made.taps = taps_of(full_, reach);
    } else {
      made.damping = damping_;
      if (&made == &kept) kept_spectrum_cells_ += points_;
    }
    made.made = &made == &kept;
    return made;
  }

  // exp(-variance omega_j^2 / 2) for every bin j.
  void damping_of(double variance, std::vector<double>& damping) const {
    damping.resize(points_);
    for (std::size_t j = 0; j < points_; ++j) {
      damping[j] = std::exp(-0.5 * variance * frequencies_[j] * frequencies_[j]);
    }
  }

  // The taps' derivatives in the variance and in the half-width, from the derivatives of
  // the damping.
  void derivative_taps(StepKernel& step_kernel) {
    if (!step_kernel.variance_taps.empty()) return;
    const double variance = step_kernel.variance;
    damping_of(variance, damping_);
    std::vector<double> variance_spectrum(points_);
    std::vector<double> width_spectrum(points_);
    for (std::size_t j = 0; j < points_; ++j) {
      const double omega_squared = frequencies_[j] * frequencies_[j];
      variance_spectrum[j] = -0.5 * omega_squared * damping_[j];
      width_spectrum[j] = damping_[j] * variance * omega_squared / h_.value;
    }
    const std::size_t reach = (step_kernel.taps.size() - 1) / 2;
    real_backward_transform(variance_spectrum, full_);
    step_kernel.variance_taps = taps_of(full_, reach);
    real_backward_transform(width_spectrum, full_);
    step_kernel.width_taps = taps_of(full_, reach);
  }

  // The real parts of the unscaled backward transform of a real spectrum, over N.
  void real_backward_transform(std::span<const double> spectrum, std::vector<double>& result) {
    work_.resize(points_);
    for (std::size_t j = 0; j < points_; ++j) work_[j] = {spectrum[j], 0.0};
    fft_core<double>(work_, false);
    result.resize(points_);
    const double length = static_cast<double>(points_);
    for (std::size_t j = 0; j < points_; ++j) result[j] = work_[j].re / length;
  }

  // The values entering step k: the holder's values kept for step k + 1 called and with
  // that step's cash added as value() did, or the last step's cash.
  void entering_values(std::size_t k, std::vector<double>& entering) const {
    if (k + 1 == n_) {
      std::fill(entering.begin(), entering.end(), inputs_.cashflows[n_]);
      return;
    }
    const double* held_values = held_->history.get() + (k + 1) * points_;
    const std::optional<double>& call = inputs_.call_prices[k + 1];
    const bool callable = call.has_value() && !std::isnan(*call);
    const double cash = inputs_.cashflows[k + 1];
    for (std::size_t i = 0; i < points_; ++i) {
      double held = held_values[i];
      if (callable && !(held <= *call)) held = *call;
      entering[i] = held + cash;
    }
  }

  std::vector<double> taps_of(std::span<const double> full, std::size_t reach) const {
    std::vector<double> taps;
    taps.reserve(2 * reach + 1);
    for (std::size_t t = 0; t <= 2 * reach; ++t) taps.push_back(full[(t + points_ - reach) % points_]);
    return taps;
  }

  // `values` laid out periodically with `reach` extra points on either side.
  const std::vector<double>& padded(std::span<const double> values, std::size_t reach) {
    padded_.resize(points_ + 2 * reach);
    const auto wrap = static_cast<std::ptrdiff_t>(reach);
    const auto tail = std::copy(values.end() - wrap, values.end(), padded_.begin());
    std::copy(values.begin(), values.begin() + wrap, std::copy(values.begin(), values.end(), tail));
    return padded_;
  }

  // out_i = sum_m kappa_m values_(i - m), indices modulo N. Each sum runs over the taps in
  // the same order, but a block of points is summed side by side: the block's sums are
  // independent, so they fill vector lanes and no sum waits on the one before, while each
  // result keeps its rounding bit for bit. Written in pairs, the block's sums stay in
  // registers, where the compiler's own vectors of the plain loop went through memory at
  // every tap; a product and a sum each, never fused, as in the plain loop.
  void convolve(std::span<const double> taps, std::span<const double> values, std::vector<double>& out) {
    const std::size_t span = taps.size() - 1;
    const std::vector<double>& ext = padded(values, span / 2);
    constexpr std::size_t kBlock = 16;
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; i + kBlock <= points_; i += kBlock) {
      __m128d total[kBlock / 2];
      for (__m128d& pair : total) pair = _mm_setzero_pd();
      const double* from = ext.data() + i + span;
      for (std::size_t t = 0; t <= span; ++t) {
        const __m128d tap = _mm_set1_pd(taps[t]);
        const double* row = from - t;
        for (std::size_t pair = 0; pair < kBlock / 2; ++pair) {
          total[pair] = _mm_add_pd(total[pair], _mm_mul_pd(tap, _mm_loadu_pd(row + 2 * pair)));
        }
      }
      for (std::size_t pair = 0; pair < kBlock / 2; ++pair) _mm_storeu_pd(out.data() + i + 2 * pair, total[pair]);
    }
#else
    for (; i + kBlock <= points_; i += kBlock) {
      double total[kBlock] = {};
      const double* from = ext.data() + i + span;
      for (std::size_t t = 0; t <= span; ++t) {
        const double tap = taps[t];
        const double* row = from - t;
        for (std::size_t lane = 0; lane < kBlock; ++lane) total[lane] += tap * row[lane];
      }
      for (std::size_t lane = 0; lane < kBlock; ++lane) out[i + lane] = total[lane];
    }
#endif
    for (; i < points_; ++i) {
      double total = 0.0;
      for (std::size_t t = 0; t <= span; ++t) total += taps[t] * ext[i + span - t];
      out[i] = total;
    }
  }

  // The adjoints of a step convolved through its taps: into `adjoint` the values' (the
  // transposed convolution), returned the variance's and the half-width's.
  KernelAdjoint convolution_adjoint(const StepKernel& step_kernel, std::span<const double> entering,
                                    std::span<const double> diffused_adjoint, std::vector<double>& adjoint) {
    const std::size_t span = step_kernel.taps.size() - 1;
    KernelAdjoint result;
    {
      // A block of taps is summed side by side over the points, each sum in its own
      // order as before (see convolve).
      const std::vector<double>& ext = padded(entering, span / 2);
      constexpr std::size_t kBlock = 8;
      double tap_adjoint[kBlock];
      for (std::size_t first = 0; first <= span; first += kBlock) {
        const std::size_t lanes = std::min(kBlock, span + 1 - first);
        std::fill(tap_adjoint, tap_adjoint + kBlock, 0.0);
        if (lanes == kBlock) {
#if defined(__SSE2__)
          // Lane pairs (1, 0), (3, 2), ... as the row lies in memory, each lane summed in
          // the same order as below.
          __m128d pairs[kBlock / 2];
          for (__m128d& pair : pairs) pair = _mm_setzero_pd();
          for (std::size_t i = 0; i < points_; ++i) {
            const __m128d weight = _mm_set1_pd(diffused_adjoint[i]);
            const double* row = ext.data() + i + span - first;
            for (std::size_t pair = 0; pair < kBlock / 2; ++pair) {
              pairs[pair] = _mm_add_pd(pairs[pair], _mm_mul_pd(weight, _mm_loadu_pd(row - 2 * pair - 1)));
            }
          }
          for (std::size_t pair = 0; pair < kBlock / 2; ++pair) {
            double lane_pair[2];
            _mm_storeu_pd(lane_pair, pairs[pair]);
            tap_adjoint[2 * pair] = lane_pair[1];
            tap_adjoint[2 * pair + 1] = lane_pair[0];
          }
#else
          for (std::size_t i = 0; i < points_; ++i) {
            const double weight = diffused_adjoint[i];
            const double* row = ext.data() + i + span - first;
            for (std::size_t lane = 0; lane < kBlock; ++lane) tap_adjoint[lane] += weight * *(row - lane);
          }
#endif
        } else {
          for (std::size_t lane = 0; lane < lanes; ++lane) {
            for (std::size_t i = 0; i < points_; ++i) {
              tap_adjoint[lane] += diffused_adjoint[i] * ext[i + span - first - lane];
            }
          }
        }
        for (std::size_t lane = 0; lane < lanes; ++lane) {
          result.variance += tap_adjoint[lane] * step_kernel.variance_taps[first + lane];
          result.half_width += tap_adjoint[lane] * step_kernel.width_taps[first + lane];
        }
      }
    }
    // The transposed convolution is the convolution with the taps reversed.
    reversed_taps_.assign(step_kernel.taps.rbegin(), step_kernel.taps.rend());
    convolve(reversed_taps_, diffused_adjoint, adjoint);
    return result;
  }

  void spectrum_of(std::span<const double> values, std::span<Complex<double>> spectrum) const {
    for (std::size_t j = 0; j < points_; ++j) spectrum[j] = {values[j], 0.0};
    fft_core<double>(spectrum, true);
  }

  // The backward transform of the damped spectrum over N, real parts; `spectrum` is kept.
  void diffuse_spectrum(std::span<const Complex<double>> spectrum, const std::vector<double>& damping,
                        std::vector<double>& out) {
    work_.resize(points_);
    for (std::size_t j = 0; j < points_; ++j) work_[j] = {spectrum[j].re * damping[j], spectrum[j].im * damping[j]};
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

  FourierEvolutionInputs<double> inputs_;
  std::size_t n_;
  std::size_t points_;
  double dt_;
  double decay_;
  double spread_ = 0.0;
  HalfWidth h_;
  double spacing_;
  DriftShifts drift_;
  std::vector<double> state_discounts_;  // exp(-x_i dt)
  std::vector<Interpolation> positions_;
  std::vector<double> frequencies_;  // omega_j
  Interpolation root_{};
  std::vector<StepKernel> kernels_;          // one per distinct variance
  std::vector<std::size_t> kernel_of_step_;  // into kernels_
  std::size_t kept_spectrum_cells_ = 0;
  StepKernel unkept_;                        // a spectral kernel beyond kKeptSpectrumCells
  // With history: row k of its history holds the holder's values before the call of step
  // k, and row k of its spectra the spectrum of the values entering step k (n x points each).
  std::optional<HeldEvolution> held_;
  bool spectra_kept_ = false;
  std::vector<double> values_;
  std::vector<double> diffused_;
  std::vector<double> damping_;
  std::vector<double> full_;
  std::vector<Complex<double>> spectrum_;
  std::vector<double> padded_;
  std::vector<double> reversed_taps_;
  std::vector<Complex<double>> work_;
};

}  // namespace fourier_detail

namespace {

using fourier_detail::FourierEvolution;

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
  FourierEvolution evolution(inputs);
  return evolution.value(spread, false);
}

BackwardFourierValuation::BackwardFourierValuation(const FourierEvolutionInputs<double>& inputs) {
  check_fourier_budget(fourier_detail::checked_step_count(inputs), inputs.points, false);
  evolution_ = std::make_unique<FourierEvolution>(inputs);
}

BackwardFourierValuation::BackwardFourierValuation(BackwardFourierValuation&&) noexcept = default;
BackwardFourierValuation& BackwardFourierValuation::operator=(BackwardFourierValuation&&) noexcept = default;
BackwardFourierValuation::~BackwardFourierValuation() = default;

double BackwardFourierValuation::value(double spread) { return evolution_->value(spread, false); }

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
  FourierEvolution evolution(plain);
  const bool record = Tape::is_recording();
  const double result = evolution.value(spread.value(), record);
  if (!record) return Dual::constant(result);

  const FourierEvolution::Adjoints a = evolution.adjoints();
  RecordedGradient recorded(result);
  recorded.add(inputs.cashflows.first(n + 1), std::span<const double>(a.cashflows).first(n + 1));
  recorded.add(inputs.variances.first(n), std::span<const double>(a.variances).first(n));
  recorded.add(inputs.discount_factors.first(n), std::span<const double>(a.discount_factors).first(n));
  recorded.add(spread, a.spread);
  return recorded.record();
}

}  // namespace corvane

