/*
 * Runs a collateral account forward over a path's dates and then differentiates it backwards by
 * hand. run() stores in steps_ what each date did, and reverse() replays those steps from last to
 * first, so it belongs to the latest run(). The branch taken on a date is held fixed in the
 * reverse pass.
 */
#include "xva/engine/margin_path.hpp"

#include <cmath>

namespace corvane {

MarginPath::MarginPath(const CsaTerms& csa)
    : counterparty_threshold_(csa.counterparty_threshold),
      own_threshold_(csa.own_threshold),
      minimum_transfer_amount_(csa.minimum_transfer_amount) {}

void MarginPath::run(std::span<const double> values, std::span<const double> remuneration,
                     std::span<const double> fx, MinimumTransferCall call, std::span<double> exposures) {
  const std::size_t n = values.size();
  converted_ = !fx.empty();
  steps_.resize(n);
  double collateral = 0.0;
  const double twice_minimum = 2.0 * minimum_transfer_amount_;
  for (std::size_t i = 0; i < n; ++i) {
    Step& s = steps_[i];
    // A remuneration factor of 0.8 grows collateral of 100 to 125 by this date.
    s.accrual = i == 0 ? 1.0 : 1.0 / remuneration[i - 1];
    s.fx = converted_ ? fx[i] : 1.0;
    s.value = values[i] / s.fx;
    s.held = collateral;
    collateral = collateral * s.accrual;
    double target = 0.0;
    s.target_moves = true;
    if (s.value > counterparty_threshold_) {
      target = s.value - counterparty_threshold_;
    } else if (s.value < -own_threshold_) {
      target = s.value + own_threshold_;
    } else {
      // Between the thresholds the target is the constant 0: held collateral may still be
      // returned, but the target passes no derivative to the value.
      s.target_moves = false;
    }
    const double move = std::abs(target - collateral);
    s.call = Call::Kept;
    // With a zero minimum this test holds for any move, so the share below never divides by zero.
    if (call == MinimumTransferCall::AtMinimum || move >= twice_minimum) {
      if (move >= minimum_transfer_amount_) {
        collateral = target;
        s.call = Call::ToTarget;
      }
    } else if (move > 0.0) {
      s.step = target - collateral;
      const double size = s.step < 0.0 ? -s.step : s.step;
      // With a minimum of 100, a move of 50 transfers 50 / 200 x 50 = 12.5. At a move of 200 the
      // formula would give the full 200, so the share meets the full call without a jump.
      collateral = collateral + size / twice_minimum * s.step;
      s.call = Call::Share;
    }
    s.after = collateral;
    exposures[i] = (s.value - collateral) * s.fx;
  }
}

void MarginPath::reverse(std::span<const double> exposure_adjoints, std::span<double> value_adjoints,
                         std::span<double> remuneration_adjoints, std::span<double> fx_adjoints) const {
  const std::size_t n = steps_.size();
  double collateral_adjoint = 0.0;  // of the collateral after date i's call, from the dates after it
  for (std::size_t i = n; i-- > 0;) {
    const Step& s = steps_[i];
    const double exposure_adjoint = exposure_adjoints[i];
    // E = (v - C) x
    const double e = s.value - s.after;
    double value_adjoint = exposure_adjoint * s.fx;
    double fx_adjoint = exposure_adjoint * e;
    // Must come before the switch, since the date's exposure reads the collateral after the call.
    collateral_adjoint -= exposure_adjoint * s.fx;
    // C after the call from the accrued collateral A and the target T.
    double accrued_adjoint = 0.0;
    double target_adjoint = 0.0;
    switch (s.call) {
      case Call::ToTarget: target_adjoint = collateral_adjoint; break;
      case Call::Kept: accrued_adjoint = collateral_adjoint; break;
      case Call::Share: {
        // A + |T - A| / 2M (T - A): d/dT = |T - A| / M, d/dA = 1 - |T - A| / M.
        const double share = std::abs(s.step) / minimum_transfer_amount_;
        target_adjoint = collateral_adjoint * share;
        accrued_adjoint = collateral_adjoint * (1.0 - share);
        break;
      }
    }
    if (s.target_moves) value_adjoint += target_adjoint;
    // A = held * accrual, accrual = 1 / D.
    collateral_adjoint = accrued_adjoint * s.accrual;
    if (i > 0) {
      const double accrual_adjoint = accrued_adjoint * s.held;
      // The derivative of held / D in D is -held / D^2, which is -held x accrual^2.
      remuneration_adjoints[i - 1] += -accrual_adjoint * s.accrual * s.accrual;
    }
    // v = V / x
    value_adjoints[i] += value_adjoint / s.fx;
    // The rate also divides the value; with the collateral unmoved, both terms net to minus the
    // collateral times the exposure's adjoint.
    fx_adjoint -= value_adjoint * s.value / s.fx;
    if (converted_) fx_adjoints[i] += fx_adjoint;
  }
}

}  // namespace corvane
