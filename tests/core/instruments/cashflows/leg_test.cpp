/*
 * Checks that a built leg can be copied without sharing its coupons' fixings, and that its stored
 * values can be read through the Discountable interface. The legs come from one helper in which
 * only the discount index varies, plus one leg assembled directly through the constructor.
 */
#include "instruments/cashflows/leg.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "instruments/cashflows/make_leg.hpp"

namespace corvane {
namespace {

Leg<double> floating_leg(std::optional<MarketIndex> discount_index) {
  return MakeLeg<double>(AssetClass::Fx)
      .with_payment_structure(PaymentStructure::Bullet)
      .with_rate_type(RateType::Floating)
      .with_spread(0.002)
      .with_forward_index(MarketIndex(MarketIndexKind::EURIBOR6m))
      .with_discount_index(std::move(discount_index))
      .with_payment_frequency(Frequency::Semiannual)
      .with_side(Side::PayShort)
      .with_currency(Currency::EUR)
      .with_start_date(Date(2024, 6, 20))
      .with_tenor(Period(2, TimeUnit::Years))
      .with_notional(5'000'000.0)
      .with_leg_id(3)
      .build();
}

// A bullet leg stores its disbursement and redemption first, so index 2 is the first coupon. The
// reference points into the leg, which must outlive it.
const FloatingRateCoupon<double>& first_coupon(const Leg<double>& leg) {
  return *leg.cashflows()[2].get_if<FloatingRateCoupon<double>>();
}

TEST(Leg, CopyIsDeepAndKeepsFixings) {
  const Leg<double> original = floating_leg(MarketIndex::other("EUR-CSA-OIS"));
  // A fixing can be stored through a const leg, so constness alone would not protect the original
  // from a copy that shared its coupons.
  first_coupon(original).set_fixing(0.031);
  const Leg<double> copy = original;
  ASSERT_EQ(first_coupon(copy).fixing(), 0.031);
  // Equal fixings after copying would also hold for shared coupons; only this second write, 0.045
  // against 0.031, proves them separate.
  first_coupon(copy).set_fixing(0.045);
  EXPECT_EQ(first_coupon(original).fixing(), 0.031);
  EXPECT_EQ(first_coupon(copy).fixing(), 0.045);
  EXPECT_EQ(copy.discount_index(), MarketIndex::other("EUR-CSA-OIS"));
  EXPECT_EQ(copy.forward_index(), MarketIndex(MarketIndexKind::EURIBOR6m));
  EXPECT_EQ(copy.spread(), 0.002);
  EXPECT_EQ(copy.leg_id(), 3u);
  EXPECT_EQ(copy.first_date(), original.first_date());
  EXPECT_EQ(copy.last_date(), Date(2026, 6, 20));
}

// Discount policies see a leg only through the interface.
TEST(Leg, AnswersTheDiscountingInterfaceWithItsStoredValues) {
  const Leg<double> with_index = floating_leg(MarketIndex(MarketIndexKind::ESTR));
  const Leg<double> without_index = floating_leg(std::nullopt);
  const Discountable& a = with_index;
  const Discountable& b = without_index;
  EXPECT_EQ(a.asset_class(), AssetClass::Fx);
  EXPECT_EQ(a.currency(), Currency::EUR);
  EXPECT_EQ(a.discount_index(), MarketIndex(MarketIndexKind::ESTR));
  EXPECT_FALSE(b.discount_index().has_value());

  // Also a leg assembled by hand, without cash flows and not linear.
  const Leg<Dual> bare({}, Currency::JPY, Side::LongReceive, AssetClass::Credit, std::nullopt, std::nullopt,
                       std::nullopt, std::nullopt, 0, Date(2024, 1, 1), Date(2024, 1, 1), false);
  // The copy has to cope with an empty flow list and four absent optionals, and must keep the
  // false linear flag.
  const Leg<Dual> bare_copy = bare;
  const Discountable& c = bare_copy;
  EXPECT_EQ(c.asset_class(), AssetClass::Credit);
  EXPECT_EQ(c.currency(), Currency::JPY);
  EXPECT_FALSE(bare_copy.is_linear());
  EXPECT_TRUE(bare_copy.cashflows().empty());
}

}  // namespace
}  // namespace corvane
