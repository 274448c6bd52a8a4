/*
 * Chooses between two curves by one comparison of the thing's currency with the collateral
 * currency, both fixed at construction.
 */
#include "discounting/single_curve_csa_discount_policy.hpp"

#include <utility>

#include "indices/index_currency.hpp"

namespace corvane {

SingleCurveCSADiscountPolicy::SingleCurveCSADiscountPolicy(MarketIndex collateral_index, Currency collateral_currency)
    : collateral_index_(std::move(collateral_index)), collateral_currency_(collateral_currency) {
  // Checks the member, because the parameter has already been moved from.
  require_collateral_index_of_currency("SingleCurveCSADiscountPolicy", collateral_index_, collateral_currency_);
}

std::variant<MarketIndex, CvError> SingleCurveCSADiscountPolicy::index_for(const Discountable& thing) const {
  const Currency currency = thing.currency();
  if (currency == collateral_currency_) return collateral_index_;
  // Flow currency first, collateral currency second: EUR flows under USD collateral give
  // COLL:EUR/USD.
  return MarketIndex::collateral(currency, collateral_currency_);
}

std::vector<MarketIndex> SingleCurveCSADiscountPolicy::discount_indices() const { return {collateral_index_}; }

}  // namespace corvane
