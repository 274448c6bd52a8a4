#include "xva/variation_margin_account.hpp"

#include <cmath>

namespace corvane {
namespace {

double plain(double x) { return x; }
double plain(const Dual& x) { return x.value(); }

template <Scalar T>
T zero() {
  if constexpr (std::is_same_v<T, Dual>) {
    return Dual::constant(0.0);
  } else {
    return 0.0;
  }
}

}  // namespace

template <Scalar T>
VariationMarginAccount<T>::VariationMarginAccount(double counterparty_threshold, double own_threshold,
                                                  double minimum_transfer_amount, MinimumTransferCall call)
    : collateral_(zero<T>()),
      counterparty_threshold_(counterparty_threshold),
      own_threshold_(own_threshold),
      minimum_transfer_amount_(minimum_transfer_amount),
      call_(call) {}

template <Scalar T>
T VariationMarginAccount<T>::exposure_after_call(const T& value, const T& accrual_factor) {
  collateral_ = collateral_ * accrual_factor;
  const double v = plain(value);
  T target = zero<T>();
  if (v > counterparty_threshold_) {
    target = value - T(counterparty_threshold_);
  } else if (v < -own_threshold_) {
    target = value + T(own_threshold_);
  }
  // Which threshold applies depends on plain values only: the exposure is continuous
  // across a threshold, so the choice carries no derivative of its own. The derivatives
  // flow through the value, the collateral, the accrual and the twin's share of a move.
  const double move = std::abs(plain(target) - plain(collateral_));
  const double twice_minimum = 2.0 * minimum_transfer_amount_;
  if (call_ == MinimumTransferCall::AtMinimum || move >= twice_minimum) {
    if (move >= minimum_transfer_amount_) collateral_ = target;
  } else if (move > 0.0) {
    const T step = target - collateral_;
    const T size = plain(step) < 0.0 ? T(-step) : step;
    collateral_ = collateral_ + size / twice_minimum * step;
  }
  return value - collateral_;
}

template class VariationMarginAccount<double>;
template class VariationMarginAccount<Dual>;

}  // namespace corvane
