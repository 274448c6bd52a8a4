/*
 * These tests cover a bond whose coupon and outstanding notional change from period to period and
 * which may be called early. A shared builder supplies a four-year bond with two coupon
 * definitions and two notional percentages, and the tests vary it before build(). The builder lays
 * both lists over the payment periods, turns each drop in percentage into a redemption, and sorts
 * and checks the call windows. The resulting leg is read back flow by flow. The last test reads
 * and writes a single call entry as a record, apart from any bond.
 */
#include "instruments/fixedincome/make_stepped_coupon_bond.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <limits>
#include <string>
#include <vector>

#include "instruments/rates/leg_flows_testing.hpp"
#include "instruments/required_settings_testing.hpp"
#include "support/rate_definitions.hpp"
#include "utils/record_reader.hpp"
#include "support/json_tree.hpp"

namespace corvane {
namespace {

using testing::tree_of;

// Stands in for the dates of a coupon definition, which has none of its own yet; the built flows
// carry dates from the bond's schedule instead.
const Date kPlaceholder(1970, 1, 1);

// Makes a coupon that serves just as a pattern for its rate. The notional of 1.0 is not kept
// either: the built coupons accrue on 100 and 50.
CashflowType<Dual> fixed_definition(double rate) {
  return fixed_cashflow<Dual>(InterestRate<Dual>(Dual(rate), kThirty360Annual), kPlaceholder, kPlaceholder,
                              kPlaceholder, 1.0);
}

// Four annual periods from 15 June 2024: 4 % on the full notional for a year, then 5 % on
// half of it, callable at par in two windows.
MakeSteppedCouponBond step_up() {
  // Entry n of each list belongs to period n, and the last entry carries on to maturity when the
  // list is shorter than the schedule. Two entries therefore cover four periods.
  return MakeSteppedCouponBond()
      .with_identifier("STEP-2028")
      .with_notional(100.0)
      .with_start_date(Date(2024, 6, 15))
      .with_maturity_date(Date(2028, 6, 15))
      .with_payment_frequency(Frequency::Annual)
      .with_currency(Currency::USD)
      .with_coupons({fixed_definition(0.04), fixed_definition(0.05)})
      .with_notional_percentages({1.0, 0.5});
}

TEST(MakeSteppedCouponBond, StepsCouponsAndAmortisesOnTheOutstandingNotional) {
  // Given latest first, so that the sorting is really tested. The entry without an end date is a
  // call on a single day.
  const std::vector<CallScheduleEntry> calls = {{Date(2027, 6, 15), std::nullopt, 100.0},
                                                {Date(2026, 6, 1), Date(2026, 6, 30), 101.0}};
  const SteppedCouponBond bond = step_up().with_call_schedule(calls).build();
  // The fall from 100 % to 50 % redeems 100 - 50 = 50 at the end of the first period, after that
  // period's coupon on the full 100. The other 50 is repaid at maturity, so the redemptions add up
  // to the 100 disbursed.
  const std::vector<Flow> expected = {
      {CashflowKind::Disbursement, Date(2024, 6, 15), 100.0}, {CashflowKind::FixedRateCoupon, Date(2025, 6, 15), 100.0},
      {CashflowKind::Redemption, Date(2025, 6, 15), 50.0},    {CashflowKind::FixedRateCoupon, Date(2026, 6, 15), 50.0},
      {CashflowKind::FixedRateCoupon, Date(2027, 6, 15), 50.0}, {CashflowKind::FixedRateCoupon, Date(2028, 6, 15), 50.0},
      {CashflowKind::Redemption, Date(2028, 6, 15), 50.0}};
  EXPECT_EQ(flows(bond.leg()), expected);
  std::vector<double> rates;
  for (const auto& c : bond.leg().cashflows()) {
    // Other kinds of flow give null here and are passed over. The first rate() yields the coupon's
    // interest rate, the second its dual number, and value() drops the derivatives.
    if (const auto* f = c.get_if<FixedRateCoupon<Dual>>()) rates.push_back(f->rate().rate().value());
  }
  // The second definition is repeated for periods three and four.
  EXPECT_EQ(rates, (std::vector<double>{0.04, 0.05, 0.05, 0.05}));
  EXPECT_EQ(bond.units(), 100.0);
  EXPECT_TRUE(bond.leg().is_linear());
  // The first date is that of the first coupon, not the disbursement a year earlier.
  EXPECT_EQ(bond.leg().first_date(), Date(2025, 6, 15));
  // Calls come out sorted by their start.
  ASSERT_EQ(bond.call_schedule().size(), 2u);
  EXPECT_EQ(bond.call_schedule()[0].start_date, Date(2026, 6, 1));
  // Without an end date the window closes on the day it opens.
  EXPECT_EQ(bond.call_schedule()[1].effective_end(), Date(2027, 6, 15));

  const SteppedCouponBondTrade trade(bond, BondPricingAnchor::oas(0.0125), 1e6, Date(2024, 6, 10), std::nullopt,
                                     Side::LongReceive, std::nullopt);
  EXPECT_EQ(trade.identifier(), "STEP-2028");
  // Constructing the trade works; the refusal comes when the yield convention is asked for,
  // because a bond with changing coupons has no single one to give.
  expect_cv_error([&] { (void)trade.yield_rate_definition(); }, CvErrorKind::InvalidValue,
                  "Invalid value error: Yield-to-maturity and modified duration are not defined for SteppedCouponBond; "
                  "use price, OAS, and sensitivities");
}

TEST(MakeSteppedCouponBond, ForecastsOnAnIndexOnlyWhenAllFloatingDefinitionsShareIt) {
  // The last two arguments are the optional bounds on the rate; left empty, the coupon is a plain
  // floater with a spread of 0.001.
  const auto floating = [](MarketIndexKind index) {
    return CashflowType<Dual>::floating(index, Dual(0.001), std::nullopt, std::nullopt);
  };
  // Two definitions on the same index let the leg name it as its forward index; one on another
  // index leaves that empty rather than picking the first.
  EXPECT_EQ(step_up().with_coupons({floating(MarketIndexKind::SOFR), floating(MarketIndexKind::SOFR)}).build().leg().forward_index(),
            MarketIndex(MarketIndexKind::SOFR));
  EXPECT_FALSE(step_up()
                   .with_coupons({floating(MarketIndexKind::SOFR), floating(MarketIndexKind::TermSOFR3m)})
                   .build()
                   .leg()
                   .forward_index()
                   .has_value());
  // Bounds of 1 % and 6 % make the payoff optional, so the leg no longer counts as linear. One
  // definition is enough here, as it repeats over all periods.
  const auto collared = CashflowType<Dual>::floating(MarketIndexKind::SOFR, Dual(0.0), 0.01, 0.06);
  EXPECT_FALSE(step_up().with_coupons({collared}).build().leg().is_linear());
}

TEST(MakeSteppedCouponBond, ReportsTheFirstMissingSettingInOrder) {
  using B = MakeSteppedCouponBond;
  // Coupons and percentages are supplied up front because they are not among the settings reported
  // as missing. The order differs from the fixed-rate bond's builder: here the dates come before
  // the notional.
  expect_required_in_order<B>(
      B().with_coupons({fixed_definition(0.04)}).with_notional_percentages({1.0}),
      {{"Start date", [](const B& b) { return b.with_start_date(Date(2024, 6, 15)); }},
       {"Maturity date", [](const B& b) { return b.with_maturity_date(Date(2028, 6, 15)); }},
       {"Notional", [](const B& b) { return b.with_notional(100.0); }},
       {"Identifier", [](const B& b) { return b.with_identifier("x"); }},
       {"Currency", [](const B& b) { return b.with_currency(Currency::USD); }}});
}

TEST(MakeSteppedCouponBond, RefusesBadScheduleListsAndCalls) {
  // Each row spoils one setting of a valid bond. Some texts also fix which check speaks first: 1.2
  // is above one but is reported as an increase, while 1.0 + 1e-13 is not exactly 1.0 but is
  // reported as out of range. Call windows must lie strictly between start and final payment, so
  // touching either date is refused. Both ends of a window count, so a call on 31 March clashes
  // with a window ending that day.
  const struct {
    std::string name;
    // Kept unbuilt: the setters take bad values silently, and the error appears when the loop
    // calls build().
    MakeSteppedCouponBond builder;
    std::string text;
  } cases[] = {
      {"zero notional", step_up().with_notional(0.0), "Stepped-coupon bond notional must be finite and positive"},
      {"maturity before start", step_up().with_maturity_date(Date(2024, 1, 15)),
       "SteppedCouponBond 'STEP-2028': maturity date 2024-01-15 must be after its start date 2024-06-15"},
      {"no coupons", step_up().with_coupons({}), "Stepped-coupon bond requires at least one coupon definition"},
      {"too many coupons", step_up().with_coupons(std::vector<CashflowType<Dual>>(5, fixed_definition(0.04))),
       "Coupon list has 5 entries but the bond has only 4 payment periods"},
      {"first percentage", step_up().with_notional_percentages({0.999999}),
       "The first outstanding-notional percentage must be 1.0"},
      {"increasing", step_up().with_notional_percentages({1.0, 1.2}), "Outstanding-notional percentages must be non-increasing"},
      // A zero fraction leaves a coupon without notional, refused as the coupon is made.
      {"zero percentage", step_up().with_notional_percentages({1.0, 0.0}), "Invalid coupon notional or accrual period"},
      {"percentage above one", step_up().with_notional_percentages({1.0 + 1e-13}),
       "Outstanding-notional percentages must be in (0, 1], got 1.0000000000001"},
      {"units", step_up().with_units(std::numeric_limits<double>::quiet_NaN()),
       "Stepped-coupon bond units must be finite and positive"},
      {"call on issue date", step_up().with_call_schedule({{Date(2024, 6, 15), std::nullopt, 100.0}}),
       "Bond call window 2024-06-15 through 2024-06-15 must follow start 2024-06-15 and precede final payment 2028-06-15"},
      {"call at maturity", step_up().with_call_schedule({{Date(2028, 1, 1), Date(2028, 6, 15), 100.0}}),
       "Bond call window 2028-01-01 through 2028-06-15 must follow start 2024-06-15 and precede final payment 2028-06-15"},
      {"touching windows", step_up().with_call_schedule({{Date(2026, 3, 31), std::nullopt, 100.0},
                                                         {Date(2026, 3, 1), Date(2026, 3, 31), 100.0}}),
       "Bond call schedule contains overlapping inclusive windows"},
      {"bad strike", step_up().with_call_schedule({{Date(2026, 3, 1), std::nullopt, 0.0}}),
       "Bond call strike must be finite and positive, got 0.0"},
      {"reversed window", step_up().with_call_schedule({{Date(2026, 3, 2), Date(2026, 3, 1), 100.0}}),
       "Bond call window end date must not precede its start date"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expect_cv_error([&] { (void)c.builder.build(); }, CvErrorKind::InvalidValue, "Invalid value error: " + c.text);
  }
  // Windows that only follow each other do not overlap.
  EXPECT_NO_THROW((void)step_up()
                      .with_call_schedule({{Date(2026, 3, 1), Date(2026, 3, 31), 100.0}, {Date(2026, 4, 1), std::nullopt, 100.0}})
                      .build());
}

TEST(CallScheduleEntry, ReadsASingleDayCallAndWritesItsRecordInOrder) {
  // The short form: "date" is read as the start date, and the end date may be left out.
  const auto entry = read_python_value<CallScheduleEntry>(tree_of(nlohmann::ordered_json{{"date", "2027-06-15"}, {"strike", 101.0}}));
  EXPECT_EQ(entry.start_date, Date(2027, 6, 15));
  EXPECT_FALSE(entry.end_date.has_value());
  EXPECT_EQ(entry.strike, 101.0);
  // Writing does not return the short form. It uses "start_date" and spells out the absent end
  // date as null.
  EXPECT_EQ(json_dump(entry.to_record()), R"({"start_date":"2027-06-15","end_date":null,"strike":101.0})");

  // "date" and "start_date" fill the same field, so giving both counts as a duplicate even when
  // they agree. The strike has no default.
  const struct {
    nlohmann::ordered_json record;
    std::string message;
  } bad[] = {
      {{{"date", "2027-06-15"}, {"start_date", "2027-06-15"}, {"strike", 101.0}}, "duplicate field `start_date`"},
      {{{"start_date", "2027-06-15"}}, "missing field `strike`"},
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(c.message);
    try {
      (void)read_python_value<CallScheduleEntry>(tree_of(c.record));
      ADD_FAILURE() << "read";
    } catch (const CvError& e) {
      EXPECT_EQ(e.kind(), CvErrorKind::Deserialization);
      // detail() is the message without the error kind's prefix, unlike the full texts compared in
      // the tests above.
      EXPECT_EQ(e.detail(), c.message);
    }
  }
  // An unknown field is an error rather than ignored, so a misspelt key cannot pass unnoticed.
  EXPECT_THROW((void)read_python_value<CallScheduleEntry>(tree_of(
                   nlohmann::ordered_json{{"start_date", "2027-06-15"}, {"strike", 101.0}, {"price", 1.0}})),
               CvError);
}

}  // namespace
}  // namespace corvane
