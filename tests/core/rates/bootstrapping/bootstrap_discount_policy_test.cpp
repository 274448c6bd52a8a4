/*
 * Checks which curve index a bootstrap discounts on for a given currency, and that a bare currency
 * amount brings no index of its own. A per-currency entry takes precedence, and without one the
 * collateral rule decides.
 */
#include "rates/bootstrapping/bootstrap_discount_policy.hpp"

#include <gtest/gtest.h>

#include "rates/bootstrapping/currency_discountable.hpp"

namespace corvane {
namespace {

TEST(BootstrapDiscountPolicy, CurrencyIndexFallsBackToCollateralCurves) {
  BootstrapDiscountPolicy policy(MarketIndexKind::SOFR, Currency::USD);
  // USD is the collateral currency itself, so the policy's own index is returned and not a
  // collateral curve of USD against USD.
  EXPECT_EQ(policy.discount_index_for_currency(Currency::USD), MarketIndex(MarketIndexKind::SOFR));
  EXPECT_EQ(policy.discount_index_for_currency(Currency::EUR), MarketIndex::collateral(Currency::EUR, Currency::USD));

  policy.per_currency_indices.emplace(Currency::EUR, MarketIndexKind::ESTR);
  EXPECT_EQ(policy.discount_index_for_currency(Currency::EUR), MarketIndex(MarketIndexKind::ESTR));
  // Legs follow the collateral rule only.
  EXPECT_EQ(policy.collateral_index_for_leg(Currency::EUR), MarketIndex::collateral(Currency::EUR, Currency::USD));
}

TEST(CurrencyDiscountable, IsAnFxAmountWithoutItsOwnIndex) {
  const CurrencyDiscountable eur(Currency::EUR);
  EXPECT_EQ(eur.asset_class(), AssetClass::Fx);
  EXPECT_FALSE(eur.discount_index().has_value());
  EXPECT_EQ(eur.currency(), Currency::EUR);
}

}  // namespace
}  // namespace corvane
