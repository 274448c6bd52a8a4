#include "discounting/fixed_income_discount_policy.hpp"

#include <string>

#include "utils/cv_error.hpp"

namespace corvane {

FixedIncomeDiscountPolicy FixedIncomeDiscountPolicy::with_risk_free_index(Currency currency, MarketIndex index) && {
  risk_free_indices_.insert_or_assign(currency, std::move(index));
  return std::move(*this);
}

FixedIncomeDiscountPolicy FixedIncomeDiscountPolicy::with_risk_free_index(Currency currency,
                                                                          MarketIndex index) const& {
  return FixedIncomeDiscountPolicy(*this).with_risk_free_index(currency, std::move(index));
}

std::variant<MarketIndex, CvError> FixedIncomeDiscountPolicy::index_for(const Discountable& thing) const {
  const AssetClass asset_class = thing.asset_class();
  if (asset_class != AssetClass::FixedIncome) {
    return CvError::invalid_value("Unsupported asset class for FixedIncomeDiscountPolicy: " +
                                  std::string(name(asset_class)));
  }
  if (prefer_instrument_index_) {
    if (std::optional<MarketIndex> own = thing.discount_index()) return std::move(*own);
  }
  const Currency currency = thing.currency();
  const auto found = risk_free_indices_.find(currency);
  if (found == risk_free_indices_.end()) {
    return CvError::invalid_value("No risk-free index configured for currency " + std::string(as_str(currency)));
  }
  return found->second;
}

std::vector<MarketIndex> FixedIncomeDiscountPolicy::discount_indices() const {
  std::vector<MarketIndex> indices;
  indices.reserve(risk_free_indices_.size());
  for (const auto& [currency, index] : risk_free_indices_) indices.push_back(index);
  return indices;
}

}  // namespace corvane
