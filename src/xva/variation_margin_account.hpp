// VariationMarginAccount: the collateral balance of one netting set along one path, in
// the collateral currency, and the margin call made at each exposure date: the balance
// accrues, the target is the value beyond the threshold on its side, and collateral moves
// to the target when the move is at least the minimum transfer amount.
//
//   VariationMarginAccount<Dual> account(10.0, 5.0, 0.0);
//   Dual exposure = account.exposure_after_call(value, accrual_factor);  // value - collateral
#pragma once

#include "ad/scalar.hpp"

namespace corvane {

template <Scalar T>
class VariationMarginAccount {
 public:
  // Zero collateral, a constant without tape node.
  VariationMarginAccount(double counterparty_threshold, double own_threshold, double minimum_transfer_amount);

  // One margin call at value V: the collateral C accrues by `accrual_factor`; the target
  // is V − H_c above the counterparty threshold, V + H_o below minus the own threshold, 0
  // in between (decided on plain values, a value exactly at a threshold giving 0); C moves
  // to the target when |target − C| ≥ the minimum transfer amount. Returns V − C.
  T exposure_after_call(const T& value, const T& accrual_factor);

  const T& collateral() const noexcept { return collateral_; }

 private:
  T collateral_;
  double counterparty_threshold_;
  double own_threshold_;
  double minimum_transfer_amount_;
};

extern template class VariationMarginAccount<double>;
extern template class VariationMarginAccount<Dual>;

}  // namespace corvane
