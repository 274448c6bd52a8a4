/*
 * Checks how a bond's dated flows and calls are laid on an evenly spaced time grid: the number of
 * steps, the step each payment or call lands on, and the amount a call pays. The grid builder
 * takes a leg and its resolved flows separately, so the tests can vary them apart: cash per step
 * comes from the flows, the principal behind a call price from the leg's redemptions. With 48
 * steps over 365 days a step is about 7.6 days, which gives most of the expected indices.
 */
#include "pricers/fixedincome/callable/bond_event_grid.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/expect_cv_error.hpp"

namespace corvane {
namespace {

const Date kGridSettlement(2025, 1, 2);
// Actual365 over 365 days is one year exactly, so steps fall on whole days below.
const TimeGridConfiguration kYearly48{48, 2048, DayCounter::Actual365};

// The leg stays in Dual even for a grid in double, since the flows alone carry the grid's number
// type. An empty list is accepted and gives a leg with no principal to call.
Leg<Dual> sofr_leg(std::vector<CashflowType<Dual>> cashflows) {
  return Leg<Dual>(std::move(cashflows), Currency::USD, Side::LongReceive, AssetClass::FixedIncome, std::nullopt,
                   MarketIndex(MarketIndexKind::SOFR), std::nullopt, Dual::constant(0.0), 0, kGridSettlement,
                   kGridSettlement, false);
}

// A bullet bond of `principal` repaid after `days`, with the redemption the only flow.
struct Bullet {
  Leg<Dual> leg;
  std::vector<ResolvedCashflow<double>> flows;
};
Bullet bullet(double principal, std::int64_t days) {
  const Date maturity = kGridSettlement + days;
  return {sofr_leg({Redemption(principal, maturity)}), {{maturity, principal}}};
}

// A call costs principal times price over `units`: 1'000'000 at 102 per 100 is 1'020'000.
BondEventGrid<double> grid_of(const Bullet& bond, std::vector<CallScheduleEntry> calls,
                              const TimeGridConfiguration& time_grid = kYearly48, double units = 100.0) {
  return bond_event_grid<double>(bond.leg, calls, bond.flows, units, kGridSettlement, time_grid);
}

// Years times steps per year, held between 1 and max_steps: 36500 days would give 4800 steps and
// stop at 2048, one day is 0.13 of a step and still gets 1.
TEST(BondEventGrid, StepCountFollowsStepsPerYearWithinItsBounds) {
  const struct {
    std::int64_t days;
    std::uint64_t steps;
  } cases[] = {{365, 48}, {36500, 2048}, {1, 1}, {730, 96}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.days);
    const BondEventGrid<double> grid = grid_of(bullet(100.0, c.days), {});
    EXPECT_EQ(grid.steps, c.steps);
    EXPECT_EQ(grid.cashflows.size(), c.steps + 1);
    EXPECT_EQ(grid.call_prices.size(), c.steps + 1);
    EXPECT_DOUBLE_EQ(grid.maturity, static_cast<double>(c.days) / 365.0);
    // The last payment lands on the last step.
    EXPECT_EQ(grid.cashflows.back(), 100.0);
  }
}

TEST(BondEventGrid, FlowsGoToTheirNearestStepButNeverStepZero) {
  // 48 steps a year over 365 days: step j lies at 365 j / 48 days. The flow after one day
  // is 0.13 of a step out and goes to step 1 with the flow near step 1 itself.
  const Date maturity = kGridSettlement + 365;
  const Leg<Dual> leg = sofr_leg({Redemption(100.0, maturity)});
  const std::vector<ResolvedCashflow<double>> flows = {
      {kGridSettlement + 1, 1.0}, {kGridSettlement + 8, 2.0}, {kGridSettlement + 61, 4.0}, {maturity, 100.0}};
  const BondEventGrid<double> grid = bond_event_grid<double>(leg, {}, flows, 100.0, kGridSettlement, kYearly48);
  EXPECT_EQ(grid.cashflows[0], 0.0);
  // Flows sharing a step are added, 1 + 2; keeping only the later one would leave 2.
  EXPECT_EQ(grid.cashflows[1], 3.0);
  EXPECT_EQ(grid.cashflows[8], 4.0);  // 61 days = 8.02 steps
  EXPECT_EQ(grid.cashflows[48], 100.0);
}

// Unlike a payment, a single call may land on step 0. Four days out is 4 * 48 / 365 = 0.53 of a
// step, so step 1. An entry ending on its start date counts as a single call: as a window it would
// miss step 8, which lies at day 60.8. The window open at settlement closes on day 3, before step
// 1 at day 7.6.
TEST(BondEventGrid, SingleCallsGoToTheirNearestStepBelowTheLast) {
  const Bullet bond = bullet(1'000'000.0, 365);
  const struct {
    std::string name;
    CallScheduleEntry call;
    std::uint64_t step;
  } cases[] = {
      {"on settlement", {kGridSettlement, std::nullopt, 102.0}, 0},
      {"4 days out (half a step)", {kGridSettlement + 4, std::nullopt, 102.0}, 1},
      {"end date equal to start", {kGridSettlement + 61, kGridSettlement + 61, 102.0}, 8},
      {"window opened before settlement", {kGridSettlement - 30, kGridSettlement + 3, 102.0}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const BondEventGrid<double> grid = grid_of(bond, {c.call});
    for (std::uint64_t j = 0; j <= grid.steps; ++j) {
      if (j == c.step) {
        // A million of principal at 102 per 100 units.
        EXPECT_EQ(grid.call_prices[j], std::optional<double>(1'020'000.0));
      } else {
        EXPECT_FALSE(grid.call_prices[j].has_value()) << j;
      }
    }
  }
}

TEST(BondEventGrid, IgnoresCallsThatEndedAndPlacesNoSingleCallOnAOneStepGrid) {
  const Bullet bond = bullet(100.0, 365);
  const BondEventGrid<double> ended = grid_of(bond, {{kGridSettlement - 10, std::nullopt, 100.0},
                                                     {kGridSettlement - 20, kGridSettlement - 1, 100.0}});
  for (const auto& price : ended.call_prices) EXPECT_FALSE(price.has_value());

  // Day 100 is 0.27 of the single step and so nearest to step 0, yet the call is dropped, not
  // moved to settlement.
  const BondEventGrid<double> one_step = grid_of(bond, {{kGridSettlement + 100, std::nullopt, 100.0}}, {1, 1});
  ASSERT_EQ(one_step.steps, 1u);
  for (const auto& price : one_step.call_prices) EXPECT_FALSE(price.has_value());
}

TEST(BondEventGrid, AWindowCoversEveryStepInsideItButNeverTheLast) {
  // 730 days, 96 steps; the window runs from day 365 (step 48) to the last payment.
  const Bullet bond = bullet(100.0, 730);
  const BondEventGrid<double> grid = grid_of(bond, {{kGridSettlement + 365, kGridSettlement + 730, 101.0}});
  // Step 48 lies exactly on the opening day and counts as inside; step 96 lies on the closing day
  // but is left out, as nothing remains to be called once the last payment is made.
  for (std::uint64_t j = 0; j <= grid.steps; ++j) {
    SCOPED_TRACE(j);
    EXPECT_EQ(grid.call_prices[j].has_value(), j >= 48 && j < 96);
  }
}

// Two prices meet on step 8: day 61 rounds to it and the window covers it. Both orders are tried
// because keeping merely the first or the last entry would pass in one of them.
TEST(BondEventGrid, TheLowestPriceStandsWhateverTheOrderOfTheEntries) {
  const Bullet bond = bullet(100.0, 365);
  const CallScheduleEntry at101{kGridSettlement + 61, std::nullopt, 101.0};
  const CallScheduleEntry window100{kGridSettlement + 30, kGridSettlement + 90, 100.0};
  for (const auto& calls : {std::vector{at101, window100}, std::vector{window100, at101}}) {
    EXPECT_EQ(grid_of(bond, calls).call_prices[8], std::optional<double>(100.0));
  }
}

TEST(BondEventGrid, AWindowOnAnAmortisingBondCallsOnlyThePrincipalStillToBeRepaid) {
  // 40 repaid on day 120 (step 15.8, so 16) and 60 at maturity.
  const Date maturity = kGridSettlement + 365;
  // The redemptions must be on the leg, because the principal still callable is read from there
  // and not from the flows.
  const Leg<Dual> leg = sofr_leg({Redemption(40.0, kGridSettlement + 120), Redemption(60.0, maturity)});
  const std::vector<ResolvedCashflow<double>> flows = {{kGridSettlement + 120, 40.0}, {maturity, 60.0}};
  const std::vector<CallScheduleEntry> calls = {{kGridSettlement + 91, kGridSettlement + 152, 100.0}};
  const BondEventGrid<double> grid = bond_event_grid<double>(leg, calls, flows, 100.0, kGridSettlement, kYearly48);
  EXPECT_EQ(grid.call_prices[12], std::optional<double>(100.0));  // first step inside: day 91.25
  EXPECT_EQ(grid.call_prices[15], std::optional<double>(100.0));
  // On the redemption's own step only what is repaid later is called.
  EXPECT_EQ(grid.call_prices[16], std::optional<double>(60.0));
  EXPECT_EQ(grid.call_prices[19], std::optional<double>(60.0));  // day 144.5
  EXPECT_FALSE(grid.call_prices[20].has_value());  // day 152.08 lies past the window
}

TEST(BondEventGrid, DualCashAmountsStayOnTheTape) {
  // The mark is set before `amount` exists, so the later sweep back to the mark reaches it.
  Tape::start_recording();
  Tape::set_mark();
  const Dual amount = 100.0;
  const Date maturity = kGridSettlement + 365;
  // Day 182 is 23.9 steps out, so 2 % of the amount is expected on step 24.
  const std::vector<ResolvedCashflow<Dual>> flows = {{kGridSettlement + 182, amount * 0.02}, {maturity, amount}};
  const BondEventGrid<Dual> grid =
      bond_event_grid<Dual>(sofr_leg({Redemption(100.0, maturity)}), {}, flows, 100.0, kGridSettlement, kYearly48);
  Tape::stop_recording();
  EXPECT_EQ(grid.cashflows[24].value(), 2.0);
  EXPECT_FALSE(grid.cashflows[0].has_node());
  grid.cashflows[24].backward_to_mark();
  // Only step 24 is swept, so the full amount paid on step 48 adds nothing to the derivative.
  EXPECT_DOUBLE_EQ(v_part(amount.adjoint()), 0.02);
}

// A single call is capped to the step before the last, but its principal is counted from its own
// date. A call on day 365 moves from step 48 to 47 and is still refused, since nothing is repaid
// after that day, even though the redemption lies one step ahead of 47.
TEST(BondEventGrid, Errors) {
  const Bullet bond = bullet(100.0, 365);
  const Leg<Dual> no_redemption = sofr_leg({});
  const struct {
    std::string name;
    std::function<void()> build;
    std::string message;
  } cases[] = {
      {"no flows", [&] { (void)bond_event_grid<double>(bond.leg, {}, {}, 100.0, kGridSettlement, kYearly48); },
       "Invalid value error: Bond has no remaining cashflows"},
      {"last payment on settlement",
       [&] {
         const std::vector<ResolvedCashflow<double>> flows = {{kGridSettlement, 100.0}};
         (void)bond_event_grid<double>(bond.leg, {}, flows, 100.0, kGridSettlement, kYearly48);
       },
       "Invalid value error: Callable bond maturity must follow settlement"},
      {"call on the last payment", [&] { (void)grid_of(bond, {{kGridSettlement + 365, std::nullopt, 100.0}}); },
       "Invalid value error: No principal remains at bond exercise step 47"},
      {"call after the last payment", [&] { (void)grid_of(bond, {{kGridSettlement + 400, std::nullopt, 100.0}}); },
       "Invalid value error: No principal remains at bond exercise step 47"},
      {"window without redemptions",
       [&] {
         // The first step inside the window is step 12, at day 91.25, which is the one the message
         // names.
         const std::vector<CallScheduleEntry> calls = {{kGridSettlement + 91, kGridSettlement + 152, 100.0}};
         (void)bond_event_grid<double>(no_redemption, calls, bond.flows, 100.0, kGridSettlement, kYearly48);
       },
       "Invalid value error: No principal remains at bond exercise step 12"},
      {"time grid beyond its bounds", [&] { (void)grid_of(bond, {}, {48, kMaxLatticeSteps + 1}); },
       "Invalid value error: Time-grid max_steps must be at most 1000000, got 1000001"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expect_cv_error(c.build, CvErrorKind::InvalidValue, c.message);
  }
}

}  // namespace
}  // namespace corvane
