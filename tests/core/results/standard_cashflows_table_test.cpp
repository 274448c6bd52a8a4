/*
 * Checks the flattening of legs into a cash flow table. Small helpers build legs and a floating
 * coupon over one shared period, and the tests compare the resulting rows with hand-computed
 * values, then confirm that a coupon lacking its fixing raises an error.
 */
#include <gtest/gtest.h>

#include <vector>

#include "results/standard_cashflows_table.hpp"
#include "support/expect_cv_error.hpp"

namespace corvane {
namespace {

// The period to kEnd has 181 actual days but 180 on a 30/360 count, so the two day counts give
// different accruals.
const Date kStart(2025, 1, 15);
const Date kEnd(2025, 7, 15);

Leg<double> leg_of(std::vector<CashflowType<double>> flows, Currency currency) {
  return Leg<double>(std::move(flows), currency, Side::LongReceive, AssetClass::InterestRate, std::nullopt,
                     std::nullopt, std::nullopt, std::nullopt, 0, kStart, kEnd);
}

// Returned without a fixing: a caller that needs an amount must set one first.
FloatingRateCoupon<double> euribor_coupon() {
  return FloatingRateCoupon<double>(MarketIndexKind::EURIBOR6m, kStart, kEnd, kEnd, 1e6, 0.001);
}

TEST(StandardCashflowsTable, OneRowPerFlowInLegOrderWithKindAmountFixingAndAccrual) {
  const RateDefinition thirty(DayCounter::Thirty360, Compounding::Simple, Frequency::Annual);
  const FloatingRateCoupon<double> floating = euribor_coupon();
  // Set before the coupon is copied into a leg, so the copy carries the fixing.
  floating.set_fixing(0.029);
  // The empty middle leg adds no row but still uses up index 1, so the EUR rows carry leg index 2.
  const std::vector<Leg<double>> legs = {
      leg_of({FixedRateCoupon<double>(InterestRate<double>(0.04, thirty), 1e6, kStart, kEnd, kEnd),
              Redemption(1e6, kEnd)},
             Currency::USD),
      leg_of({}, Currency::GBP),
      leg_of({Disbursement(100.0, kStart), floating, ConstantAmount(-5.0, kEnd)}, Currency::EUR),
  };
  const CashflowsTable table = standard_cashflows_table<double>(legs);
  // The floating row pays on 0.029 plus the 0.001 spread, about 15083.33, while its fixing column
  // shows 0.029 alone. The fixed row is 1e6 * 0.04 * 0.5 = 20000.
  const double act360 = 181.0 / 360.0;
  const struct {
    const char* type;
    Date payment;
    double amount;
    std::optional<double> fixing;
    double accrual;
    Currency currency;
    std::uint64_t leg;
  } rows[] = {
      {"FixedRateCoupon", kEnd, 20000.0, std::nullopt, 0.5, Currency::USD, 0},
      {"Redemption", kEnd, 1e6, std::nullopt, 0.0, Currency::USD, 0},
      {"Disbursement", kStart, 100.0, std::nullopt, 0.0, Currency::EUR, 2},
      {"FloatingRateCoupon", kEnd, 1e6 * 0.030 * act360, 0.029, act360, Currency::EUR, 2},
      {"ConstantAmount", kEnd, -5.0, std::nullopt, 0.0, Currency::EUR, 2},
  };
  // A wrong row count ends the test before the loop indexes past a column.
  ASSERT_EQ(table.size(), std::size(rows));
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].type);
    EXPECT_EQ(table.type[i], rows[i].type);
    EXPECT_EQ(table.payment_date[i], rows[i].payment);
    EXPECT_NEAR(table.amount[i], rows[i].amount, 1e-9);
    EXPECT_EQ(table.fixing[i], rows[i].fixing);
    EXPECT_NEAR(table.accrual_period[i], rows[i].accrual, 1e-15);
    EXPECT_EQ(table.currency[i], rows[i].currency);
    EXPECT_EQ(table.leg_index[i], rows[i].leg);
    EXPECT_FALSE(table.caplet_strike[i] || table.floorlet_strike[i]);
  }
}

TEST(StandardCashflowsTable, AFloatingCouponWithoutFixingFailsTheTable) {
  // The redemption ahead of the coupon is valid, yet the call throws instead of returning a
  // partial table.
  const std::vector<Leg<double>> legs = {leg_of({Redemption(1e6, kEnd), euribor_coupon()}, Currency::EUR)};
  expect_cv_error([&] { (void)standard_cashflows_table<double>(legs); }, CvErrorKind::InvalidValue,
                  "Invalid value error: Fixing not set");
}

}  // namespace
}  // namespace corvane
