// BootstrapDiscountPolicy: which curve discounts what while yield curves are bootstrapped.
// A currency may name its own discount index; otherwise the collateral currency is
// discounted on the collateral index and any other currency on its collateral curve
// against the collateral currency (the cross-currency basis curve).
//
//   BootstrapDiscountPolicy policy(MarketIndexKind::SOFR, Currency::USD);  // EUR -> COLL:EUR/USD
#pragma once

#include <unordered_map>

#include "discounting/fixed_income_discount_policy.hpp"
#include "currencies/currency.hpp"
#include "indices/market_index.hpp"

namespace corvane {

struct BootstrapDiscountPolicy {
  // The policy a pricing context bootstraps under: nothing per currency, and fixed-income
  // legs discounted on their own discount index.
  BootstrapDiscountPolicy(MarketIndex collateral_index, Currency collateral_currency)
      : collateral_index(std::move(collateral_index)), collateral_currency(collateral_currency) {}

  std::unordered_map<Currency, MarketIndex> per_currency_indices;
  MarketIndex collateral_index;
  Currency collateral_currency;
  FixedIncomeDiscountPolicy fixed_income_policy{true};

  // The currency's own index when one is set, else the collateral index for the collateral
  // currency, else Collateral(currency, collateral currency). Never fails.
  MarketIndex discount_index_for_currency(Currency currency) const;

  // The curve a leg of this asset class and currency is discounted on under the collateral
  // rule (InterestRate and Fx legs); the per-currency indices are not consulted for legs.
  MarketIndex collateral_index_for_leg(Currency leg_currency) const;
};

}  // namespace corvane
