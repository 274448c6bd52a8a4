#include "discounting/single_curve_csa_discount_policy.hpp"

#include <optional>
#include <string>
#include <utility>

#include "indices/rate_index_details.hpp"

namespace corvane {

SingleCurveCSADiscountPolicy::SingleCurveCSADiscountPolicy(MarketIndex collateral_index, Currency collateral_currency)
    : collateral_index_(std::move(collateral_index)), collateral_currency_(collateral_currency) {
  require_collateral_index_of_currency("SingleCurveCSADiscountPolicy", collateral_index_, collateral_currency_);
}

std::variant<MarketIndex, CvError> SingleCurveCSADiscountPolicy::index_for(const Discountable& thing) const {
  const Currency currency = thing.currency();
  if (currency == collateral_currency_) return collateral_index_;
  return MarketIndex::collateral(currency, collateral_currency_);
}

std::vector<MarketIndex> SingleCurveCSADiscountPolicy::discount_indices() const { return {collateral_index_}; }

void require_collateral_index_of_currency(std::string_view owner, const MarketIndex& collateral_index,
                                          Currency collateral_currency) {
  const std::optional<Currency> currency = curve_currency(collateral_index);
  if (!currency || *currency == collateral_currency) return;
  const std::string index_currency(as_str(*currency));
  const std::string wanted(as_str(collateral_currency));
  const std::string what = collateral_index.is_rate_index() ? "a " + index_currency + " rate"
                                                            : "a curve of " + index_currency + " flows";
  const std::optional<MarketIndex> overnight = overnight_index(collateral_currency);
  const std::string index_to_write = overnight ? "collateral_index " + overnight->to_string() + ", the " + wanted +
                                                     " overnight rate"
                                               : "a collateral_index of a " + wanted + " curve";
  throw CvError::invalid_value(std::string(owner) + " collateral_index " + collateral_index.to_string() + " is " +
                               what + ", but collateral_currency is " + wanted + ", whose collateral it would " +
                               "remunerate and whose flows it would discount; write " + index_to_write +
                               ", or collateral_currency " + index_currency);
}

}  // namespace corvane
