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
                                                  double minimum_transfer_amount)
    : collateral_(zero<T>()),
      counterparty_threshold_(counterparty_threshold),
      own_threshold_(own_threshold),
      minimum_transfer_amount_(minimum_transfer_amount) {}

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
  // Which branch is taken depends on plain values only, so it carries no derivative; the
  // derivatives flow through the value, the collateral and the accrual.
  if (std::abs(plain(target) - plain(collateral_)) >= minimum_transfer_amount_) collateral_ = target;
  return value - collateral_;
}

template class VariationMarginAccount<double>;
template class VariationMarginAccount<Dual>;

}  // namespace corvane
