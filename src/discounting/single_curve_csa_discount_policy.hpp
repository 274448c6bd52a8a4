// SingleCurveCSADiscountPolicy: one collateral agreement remunerated on one curve. Flows in
// the collateral currency discount on the collateral index; flows in any other currency on
// the cross-currency collateral curve of (flow currency, collateral currency).
//
//   SingleCurveCSADiscountPolicy csa(MarketIndexKind::SOFR, Currency::USD);  // EUR leg -> COLL:EUR/USD
#pragma once

#include <string_view>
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

// The collateral of an agreement earns its collateral index's rate, and the agreement's flows
// in the collateral currency discount on it, so the index must be a rate of that currency: a
// rate index of the currency, or a curve of the currency's flows (COLL:EUR/USD for EUR). An
// index of no currency, a curve named by the context (an Other index), is taken as the
// currency's. CvError::InvalidValue "{owner} collateral_index ESTR is a EUR rate, but
// collateral_currency is USD, ...; write collateral_index SOFR, the USD overnight rate, or
// collateral_currency EUR".
void require_collateral_index_of_currency(std::string_view owner, const MarketIndex& collateral_index,
                                          Currency collateral_currency);

}  // namespace corvane
