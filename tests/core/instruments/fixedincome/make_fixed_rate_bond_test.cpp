/*
 * These tests pin down how a builder turns bond terms into a leg of cashflows, and how a pricing
 * anchor is checked and stored as a record. Most start from one shared corporate bond, change a
 * setting or two and call build(), so a failure points at the setting that was changed. The built
 * leg is then read back as flows, accrual periods or typed coupons. Building comes first, because
 * the trade takes a finished bond and adds an anchor, a notional, dates and a side. Refusals are
 * compared by error kind and, outside the record test, by full message, so rewording an error
 * breaks a test.
 */
#include "instruments/fixedincome/make_fixed_rate_bond.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <limits>
#include <vector>

#include "instruments/rates/leg_flows_testing.hpp"
#include "instruments/required_settings_testing.hpp"
#include "utils/record_reader.hpp"
#include "support/json_tree.hpp"

namespace corvane {
namespace {

using testing::tree_of;

// Shared on purpose: the bond is built with this definition and the trade test expects the same
// one back as the yield convention.
const RateDefinition kThirty360Semiannual(DayCounter::Thirty360, Compounding::Compounded, Frequency::Semiannual);

// Returns the builder rather than a bond, so a test can replace any setting before build(). No
// payment frequency, payment structure, units or calendar is set here, which makes the tests that
// build it unchanged a check of the defaults as well.
MakeFixedRateBond<double> corporate_4y() {
  return MakeFixedRateBond<double>()
      .with_identifier("ACME-4.25-2028")
      .with_notional(1e6)
      .with_rate(0.0425)
      .with_rate_definition(kThirty360Semiannual)
      .with_start_date(Date(2024, 3, 15))
      .with_maturity_date(Date(2028, 3, 15))
      .with_currency(Currency::USD);
}

TEST(MakeFixedRateBond, BulletBondPaysSemiannualCouponsAndRedeemsAtMaturity) {
  const FixedRateBond<double> bond = corporate_4y().build();
  // No units were set, so 100.0 is the default.
  EXPECT_EQ(bond.units(), 100.0);
  EXPECT_EQ(bond.leg().side(), Side::LongReceive);
  EXPECT_EQ(bond.leg().asset_class(), AssetClass::FixedIncome);
  const std::vector<Flow> f = flows(bond.leg());
  // The indexes depend on the order within the leg: for a bullet bond the disbursement and the
  // redemption come ahead of the coupons, although the redemption is paid last.
  EXPECT_EQ(f[0], (Flow{CashflowKind::Disbursement, Date(2024, 3, 15), 1e6}));
  EXPECT_EQ(f[1], (Flow{CashflowKind::Redemption, Date(2028, 3, 15), 1e6}));
  // Four years at two periods a year give 8, the first running from 15 March to 15 September 2024.
  EXPECT_EQ(accrual_periods(bond.leg()).size(), 8u);
  EXPECT_EQ(accrual_periods(bond.leg())[0], std::make_pair(Date(2024, 3, 15), Date(2024, 9, 15)));
}

TEST(MakeFixedRateBond, AmortisingBondRedeemsEqualPartsEachPeriod) {
  // Annual payments over four years make four redemptions of 1e6 / 4 = 250000. The rate definition
  // stays semiannual; just the payment schedule changes.
  const FixedRateBond<double> bond =
      corporate_4y().with_payment_structure(PaymentStructure::EqualRedemptions).with_payment_frequency(Frequency::Annual).build();
  std::vector<Flow> redemptions;
  std::vector<double> coupon_notionals;
  // The leg mixes kinds, so the flows are split here while keeping their order. For a coupon the
  // last field is the notional it accrues on, not the interest paid.
  for (const Flow& f : flows(bond.leg())) {
    if (f.kind == CashflowKind::Redemption) redemptions.push_back(f);
    if (f.kind == CashflowKind::FixedRateCoupon) coupon_notionals.push_back(f.amount_or_notional);
  }
  const std::vector<Flow> expected = {{CashflowKind::Redemption, Date(2025, 3, 15), 250000.0},
                                      {CashflowKind::Redemption, Date(2026, 3, 15), 250000.0},
                                      {CashflowKind::Redemption, Date(2027, 3, 15), 250000.0},
                                      {CashflowKind::Redemption, Date(2028, 3, 15), 250000.0}};
  EXPECT_EQ(redemptions, expected);
  // A coupon accrues on what is outstanding before the redemption at the end of its period: the
  // first on the full 1e6, the second on 1e6 - 250000 = 750000, the last on the final 250000.
  EXPECT_EQ(coupon_notionals, (std::vector<double>{1e6, 750000.0, 500000.0, 250000.0}));
}

// Semiannual 4 % on 30/360 on the government bond calendar, following business days. The
// schedule adjusts every date but the maturity; the bond pays that one too on a business day,
// the last coupon accruing to the maturity as written: 2026-10-05 (2026-10-03 a Saturday) to
// 2027-04-03 is 178 days of 30/360, 2027-05-11 to 2027-11-11 is 180.
TEST(MakeFixedRateBond, PaysOnABusinessDayAMaturityFallingOnAHoliday) {
  const Calendar bond_days = Calendar::united_states(UnitedStatesMarket::GovernmentBond);
  // The paid column is the next business day after maturity: Monday 5 April for the Saturday,
  // Friday 12 November for the Thursday holiday.
  const struct {
    const char* name;
    Date start;
    Date maturity;
    Date paid;
    double last_accrual_days;
  } cases[] = {
      {"Saturday", Date(2025, 4, 3), Date(2027, 4, 3), Date(2027, 4, 5), 178.0},
      {"Veterans Day", Date(2025, 11, 11), Date(2027, 11, 11), Date(2027, 11, 12), 180.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Simple compounding replaces the shared definition so that a coupon is plainly notional times
    // rate times year fraction, which the amount check below relies on.
    const FixedRateBond<double> bond =
        corporate_4y()
            .with_rate(0.04)
            .with_rate_definition(RateDefinition(DayCounter::Thirty360, Compounding::Simple, Frequency::Semiannual))
            .with_start_date(c.start)
            .with_maturity_date(c.maturity)
            .with_calendar(bond_days)
            .with_business_day_convention(BusinessDayConvention::Following)
            .build();
    // Only the payment moves; the leg still ends on the maturity as written.
    EXPECT_EQ(bond.leg().last_date(), c.maturity);
    std::vector<const FixedRateCoupon<double>*> coupons;
    for (const CashflowType<double>& flow : bond.leg().cashflows()) {
      if (const auto* coupon = flow.get_if<FixedRateCoupon<double>>()) coupons.push_back(coupon);
      if (const auto* redemption = flow.get_if<Redemption>()) {
        EXPECT_EQ(redemption->payment_date(), c.paid);
      }
    }
    // This has to stop the test on failure, since coupons.back() below is undefined on an empty
    // vector.
    ASSERT_EQ(coupons.size(), 4u);
    for (const FixedRateCoupon<double>* coupon : coupons) {
      // For the earlier coupons the accrual end is already a business day, so adjusting it changes
      // nothing; for the last one it moves the payment past the accrual end.
      EXPECT_EQ(coupon->payment_date(), bond_days.adjust(coupon->accrual_end_date(), BusinessDayConvention::Following));
    }
    const FixedRateCoupon<double>& last = *coupons.back();
    EXPECT_EQ(last.accrual_end_date(), c.maturity);
    EXPECT_EQ(last.payment_date(), c.paid);
    // The extra days until payment earn nothing: the Saturday case pays 40000 * 178 / 360 =
    // 19777.78, the holiday case 40000 * 180 / 360 = 20000.
    EXPECT_NEAR(last.amount(), 1e6 * 0.04 * c.last_accrual_days / 360.0, 1e-9);
  }
}

TEST(MakeFixedRateBond, PositionReadsTheYieldConventionAndValidatesItsAnchor) {
  const FixedRateBondTrade<double> trade(corporate_4y().build(), BondPricingAnchor::clean_price(99.25), 2e6,
                                         Date(2024, 5, 1), Date(2024, 5, 3), Side::LongReceive, std::nullopt);
  EXPECT_EQ(trade.identifier(), "ACME-4.25-2028");
  EXPECT_EQ(trade.yield_rate_definition(), kThirty360Semiannual);
  EXPECT_EQ(trade.units(), 100.0);
  // Zero is refused as well as negative prices. The bond itself is valid, so the error comes from
  // the trade's check of its anchor.
  expect_cv_error(
      [] {
        (void)FixedRateBondTrade<double>(corporate_4y().build(), BondPricingAnchor::dirty_price(0.0), 2e6,
                                         Date(2024, 5, 1), std::nullopt, Side::LongReceive, std::nullopt);
      },
      CvErrorKind::InvalidValue, "Invalid value error: Clean and dirty bond prices must be positive");
}

TEST(MakeFixedRateBond, ReportsTheFirstMissingSettingInOrderAndRefusesBadNumbers) {
  using B = MakeFixedRateBond<double>;
  // Each row pairs the name expected in the error with the setter that supplies it, so the rows
  // must follow the order in which build() looks for settings. A new required setting needs a row
  // at its place.
  expect_required_in_order<B>(
      B(), {{"Notional", [](const B& b) { return b.with_notional(1e6); }},
            {"Start date", [](const B& b) { return b.with_start_date(Date(2024, 3, 15)); }},
            {"Maturity date", [](const B& b) { return b.with_maturity_date(Date(2028, 3, 15)); }},
            {"Rate", [](const B& b) { return b.with_rate(0.0425); }},
            {"Rate definition", [](const B& b) { return b.with_rate_definition(kThirty360Semiannual); }},
            {"Currency", [](const B& b) { return b.with_currency(Currency::USD); }},
            {"Identifier", [](const B& b) { return b.with_identifier("x"); }}});
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  expect_cv_error([] { (void)corporate_4y().with_rate(nan).build(); }, CvErrorKind::InvalidValue,
                  "Invalid value error: Rate must be finite, got NaN");
  expect_cv_error([] { (void)corporate_4y().with_units(0.0).build(); }, CvErrorKind::InvalidValue,
                  "Invalid value error: Units must be finite and positive, got 0.0");
  // The maturity is one day before the start. The message carries the identifier, so this text
  // also depends on the shared builder's name.
  expect_cv_error([] { (void)corporate_4y().with_maturity_date(Date(2024, 3, 14)).build(); }, CvErrorKind::InvalidValue,
                  "Invalid value error: FixedRateBond 'ACME-4.25-2028': maturity date 2024-03-14 must be after its "
                  "start date 2024-03-15");
}

TEST(BondPricingAnchor, PricesMustBePositiveAndEveryValueFinite) {
  // The factories accept bad values without throwing, which is why such anchors can sit in this
  // table; validate() is what refuses them. Infinity is positive, so it takes the finiteness check
  // to catch it. Spreads may be zero or negative.
  const struct {
    BondPricingAnchor anchor;
    const char* error;  // null: valid
  } cases[] = {
      {BondPricingAnchor::clean_price(0.0), "Clean and dirty bond prices must be positive"},
      {BondPricingAnchor::dirty_price(-1.0), "Clean and dirty bond prices must be positive"},
      {BondPricingAnchor::clean_price(99.5), nullptr},
      {BondPricingAnchor::z_spread(-0.001), nullptr},
      {BondPricingAnchor::oas(0.0), nullptr},
      {BondPricingAnchor::oas(std::numeric_limits<double>::quiet_NaN()), "Bond pricing anchor must be finite"},
      {BondPricingAnchor::clean_price(std::numeric_limits<double>::infinity()), "Bond pricing anchor must be finite"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(name(c.anchor.kind())) + " " + std::to_string(c.anchor.value()));
    if (c.error == nullptr) {
      EXPECT_NO_THROW(c.anchor.validate());
    } else {
      expect_cv_error([&] { c.anchor.validate(); }, CvErrorKind::InvalidValue,
                      std::string("Invalid value error: ") + c.error);
    }
  }
}

TEST(BondPricingAnchor, ReadsAndWritesItsOneKeyRecord) {
  // The single key names the kind of anchor and its value is the number, so the kind needs no
  // field of its own.
  const auto anchor = read_python_value<BondPricingAnchor>(tree_of(nlohmann::ordered_json{{"ZSpread", -0.001}}));
  EXPECT_EQ(anchor, BondPricingAnchor::z_spread(-0.001));
  EXPECT_EQ(json_dump(BondPricingAnchor::clean_price(99.5).to_record()), R"({"CleanPrice":99.5})");
  EXPECT_EQ(read_json_text<BondPricingAnchor>(R"({"OAS": 0.0125})"), BondPricingAnchor::oas(0.0125));
  // In turn: an unknown kind, a kind without a value, and a number written as a string, which is
  // not converted.
  for (const char* text : {R"({"Price": 99.5})", R"("CleanPrice")", R"({"CleanPrice": "99.5"})"}) {
    SCOPED_TRACE(text);
    try {
      (void)read_json_text<BondPricingAnchor>(text);
      // Reached when nothing was thrown. It records a failure without leaving the loop, so the
      // remaining texts are still tried.
      ADD_FAILURE() << "read";
    } catch (const CvError& e) {
      EXPECT_EQ(e.kind(), CvErrorKind::Deserialization) << e.text();
    }
  }
}

}  // namespace
}  // namespace corvane
