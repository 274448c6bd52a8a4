// Control variates of the script engine: two controls per path whose expectations follow
// from the initial curves (the sum of the script's discount factors over the numeraire, and
// of its forwards times the discount factor at their end over the numeraire), the
// regression of the result on them over a few pilot paths, which gives the betas that
// correct every main path, and the test, on the main paths themselves, of whether the
// correction pays.
//
//   const ControlBetas betas = estimate_control_betas(pilot_rows);
//   Dual adjusted = y - betas.bond * (c.bond - e.bond) - betas.forward * (c.forward - e.forward);
//   batches.add(path, y.value(), c.bond.value(), c.forward.value());
//   const double mean = batches.correction_pays(betas) ? adjusted_mean : plain_mean;
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ad/dual.hpp"

namespace corvane {

// The two controls of one path, or their expectations.
struct ControlPair {
  Dual bond;
  Dual forward;
};

// The plain result and controls of one pilot path.
struct PilotRow {
  double result = 0.0;
  double bond = 0.0;
  double forward = 0.0;
};

struct ControlBetas {
  double bond = 0.0;
  double forward = 0.0;
};

// Least squares of the result on both controls; a control whose spread is at most 1e-14 is
// left out, and a correlation of the controls is held within +-0.999999 (with a 1e-6 ridge)
// so that nearly collinear controls still give finite betas. Fewer than two rows give (0, 0).
ControlBetas estimate_control_betas(const std::vector<PilotRow>& rows);

// The main paths cut into runs of consecutive paths, antithetic pairs kept together, with
// each run's sums of the result and the controls: how far the runs' means of the corrected
// result spread, against the plain one's, tells whether the correction pays on these paths.
// A regression over independent draws cannot tell: the paths are antithetic Sobol points, on
// which a smooth control's mean is already nearly exact, and subtracting it from a payoff
// with a kink (a caplet near the money) doubled the error it was meant to shrink.
class ControlBatches {
 public:
  static constexpr std::size_t kMaxBatches = 32;
  // The corrected runs' means must spread at most this share of the plain ones' for the
  // correction to count as paying: a clear gain, not a draw of the runs.
  static constexpr double kPayingSpread = 0.7;

  // min(kMaxBatches, n / 2) runs of 2 floor(n / (2 runs)) paths from path 0; the paths after
  // the last run are left out of the test (not of the means).
  explicit ControlBatches(std::uint64_t n_paths);
  void add(std::uint64_t path, double result, double bond, double forward);
  // Whether the runs' means of result - betas . controls spread at most kPayingSpread times
  // as far as those of the result: false with fewer than two runs or a result whose runs'
  // means do not spread (nothing to gain).
  bool correction_pays(const ControlBetas& betas) const;

 private:
  std::size_t batches_ = 0;
  std::uint64_t batch_paths_ = 0;
  // Per run: the sums of the result, the bond control and the forward control.
  std::array<std::array<double, 3>, kMaxBatches> sums_{};
};

}  // namespace corvane
