// VariationMarginAccount: the collateral balance of one netting set along one path, in
// the collateral currency, and the margin call made at each exposure date: the balance
// accrues, the target is the value beyond the threshold on its side, and collateral moves
// to the target when the move reaches the minimum transfer amount.
//
// A call made only from the minimum transfer on makes the collateral jump where the move
// crosses it, and a pathwise derivative sees none of what the jumps do to the expected
// exposure. An account can therefore also run the rule's smoothed twin, whose derivative
// along each path is that of the expectation: it calls a share of every move, |move| / 2M,
// up to the full move from twice the minimum transfer amount M on. The band runs from no
// move at all because it is the narrowest linear one across which a call's derivative with
// respect to the balance before it, 1 − |move| / M, stays within [−1, 1]: on a narrower
// band a path of several calls near the minimum multiplies its sensitivities call after
// call.
//
//   VariationMarginAccount<Dual> account(10.0, 5.0, 0.0);
//   Dual exposure = account.exposure_after_call(value, accrual_factor);  // value - collateral
#pragma once

#include "ad/scalar.hpp"

namespace corvane {

// How a call meets the minimum transfer amount.
enum class MinimumTransferCall {
  // The agreement's rule: the full move once it reaches the minimum, none below.
  AtMinimum,
  // Its smoothed twin, for sensitivities: the share |move| / 2M of the move, capped at 1.
  Smoothed,
};

template <Scalar T>
class VariationMarginAccount {
 public:
  // Zero collateral, a constant without tape node.
  VariationMarginAccount(double counterparty_threshold, double own_threshold, double minimum_transfer_amount,
                         MinimumTransferCall call = MinimumTransferCall::AtMinimum);

  // One margin call at value V: the collateral C accrues by `accrual_factor`; the target
  // is V − H_c above the counterparty threshold, V + H_o below minus the own threshold, 0
  // in between (decided on plain values, a value exactly at a threshold giving 0); C moves
  // to the target when |target − C| ≥ the minimum transfer amount, or by the twin's share
  // of the move. Returns V − C.
  T exposure_after_call(const T& value, const T& accrual_factor);

  const T& collateral() const noexcept { return collateral_; }

 private:
  T collateral_;
  double counterparty_threshold_;
  double own_threshold_;
  double minimum_transfer_amount_;
  MinimumTransferCall call_;
};

extern template class VariationMarginAccount<double>;
extern template class VariationMarginAccount<Dual>;

}  // namespace corvane
