#include "discounting/single_curve_csa_discount_policy.hpp"

namespace corvane {

std::variant<MarketIndex, CvError> SingleCurveCSADiscountPolicy::index_for(const Discountable& thing) const {
  const Currency currency = thing.currency();
  if (currency == collateral_currency_) return collateral_index_;
  return MarketIndex::collateral(currency, collateral_currency_);
}

std::vector<MarketIndex> SingleCurveCSADiscountPolicy::discount_indices() const { return {collateral_index_}; }

}  // namespace corvane
