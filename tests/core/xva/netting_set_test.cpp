/*
 * Builds netting sets from one-unit claims and checks that they discount by their CSA terms, then
 * that latest_payment_date and claims_by_name give the horizon and the by-name view of such sets.
 */
#include "xva/netting_set.hpp"

#include <gtest/gtest.h>

#include "xva/make_contingent_claim.hpp"

namespace corvane {
namespace {

// The default currency is the collateral currency of the CSA terms used in these tests.
ContingentClaim paid_on(Date payment_date, Currency currency = Currency::EUR) {
  return MakeContingentClaim()
      .with_trade_id("N")
      .with_leg_id(0)
      .with_payment_date(payment_date)
      .with_currency(currency)
      .with_notional(1.0)
      .with_side(Side::LongReceive)
      .with_evaluation_strategy(ClaimEvaluationStrategy::KnownAmount{1.0})
      .build();
}

TEST(NettingSet, DiscountsEveryClaimOnTheCollateralCurve) {
  CsaTerms csa(MarketIndex(MarketIndexKind::ESTR), Currency::EUR);
  csa.recovery = 0.4;
  const NettingSet set = NettingSet::with_csa_terms({paid_on(Date(2026, 1, 5))}, csa);
  ASSERT_TRUE(set.csa_terms());
  EXPECT_EQ(set.csa_terms()->recovery, 0.4);
  // A claim in the collateral currency discounts on the collateral index, one in another
  // currency on its cross-currency collateral curve.
  EXPECT_EQ(set.discount_policy().accept(set.claims()[0]), MarketIndex(MarketIndexKind::ESTR));
  // The expected curve comes from a policy built directly from the CSA's index and currency, and
  // the set's own policy must choose the same one.
  EXPECT_EQ(set.discount_policy().accept(paid_on(Date(2026, 1, 5), Currency::USD)),
            SingleCurveCSADiscountPolicy(MarketIndex(MarketIndexKind::ESTR), Currency::EUR)
                .accept(paid_on(Date(2026, 1, 5), Currency::USD)));
}

TEST(NettingSet, ViewsOfTheNettingSets) {
  const CsaTerms csa(MarketIndex(MarketIndexKind::ESTR), Currency::EUR);
  NettingSets sets;
  // The later payment comes first in the vector, so taking the last claim's date would give 2025
  // and fail.
  sets.emplace("B", NettingSet::with_csa_terms({paid_on(Date(2027, 6, 1)), paid_on(Date(2025, 6, 1))}, csa));
  sets.emplace("A", NettingSet::with_csa_terms({}, csa));
  EXPECT_EQ(latest_payment_date(sets.at("B").claims(), Date(2025, 1, 1)), Date(2027, 6, 1));
  // Claims already paid never pull the horizon before the start.
  EXPECT_EQ(latest_payment_date(sets.at("B").claims(), Date(2030, 1, 1)), Date(2030, 1, 1));
  // A set without claims gives back the start date.
  EXPECT_EQ(latest_payment_date(sets.at("A").claims(), Date(2030, 1, 1)), Date(2030, 1, 1));

  const auto by_name = claims_by_name(sets);
  ASSERT_EQ(by_name.size(), 2u);
  EXPECT_EQ(by_name.begin()->first, "A");
  // Compares addresses: the view points at the claims inside sets, so sets has to outlive it.
  EXPECT_EQ(by_name.at("B"), &sets.at("B").claims());
}

}  // namespace
}  // namespace corvane
