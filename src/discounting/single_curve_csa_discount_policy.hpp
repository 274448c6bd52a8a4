// SingleCurveCSADiscountPolicy: one collateral agreement remunerated on one curve. Flows in
// the collateral currency discount on the collateral index; flows in any other currency on
// the cross-currency collateral curve of (flow currency, collateral currency).
//
//   SingleCurveCSADiscountPolicy csa(MarketIndexKind::SOFR, Currency::USD);  // EUR leg -> COLL:EUR/USD
#pragma once

#include <vector>

#include "discounting/discount_policy.hpp"

namespace corvane {

class SingleCurveCSADiscountPolicy final : public DiscountPolicy {
 public:
  // Refuses a collateral index of another currency (require_collateral_index_of_currency).
  SingleCurveCSADiscountPolicy(MarketIndex collateral_index, Currency collateral_currency);

  std::vector<MarketIndex> discount_indices() const override;

  const MarketIndex& collateral_index() const { return collateral_index_; }
  Currency collateral_currency() const { return collateral_currency_; }

  friend bool operator==(const SingleCurveCSADiscountPolicy& a, const SingleCurveCSADiscountPolicy& b) {
    return a.collateral_index_ == b.collateral_index_ && a.collateral_currency_ == b.collateral_currency_;
  }

 private:
  // Never refuses: the asset class and the thing's own discount index play no part, since
  // under a CSA the collateral decides the funding of every flow.
  std::variant<MarketIndex, CvError> index_for(const Discountable& thing) const override;

  MarketIndex collateral_index_;
  Currency collateral_currency_;
};

}  // namespace corvane
