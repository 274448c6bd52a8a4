/*
 * Chooses discount indices by currency, with the collateral rule as the fallback.
 */
#include "rates/bootstrapping/bootstrap_discount_policy.hpp"

namespace corvane {

MarketIndex BootstrapDiscountPolicy::discount_index_for_currency(Currency currency) const {
  // An entry wins even for the collateral currency itself, taking precedence over
  // collateral_index.
  if (auto it = per_currency_indices.find(currency); it != per_currency_indices.end()) return it->second;
  return collateral_index_for_leg(currency);
}

MarketIndex BootstrapDiscountPolicy::collateral_index_for_leg(Currency leg_currency) const {
  if (leg_currency == collateral_currency) return collateral_index;
  return MarketIndex::collateral(leg_currency, collateral_currency);
}

}  // namespace corvane
