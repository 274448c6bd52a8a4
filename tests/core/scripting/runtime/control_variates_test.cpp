#include "scripting/runtime/control_variates.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "scripting/runtime/expected_cashflow.hpp"
#include "scripting/visitors/evaluator.hpp"

namespace corvane {

TEST(ControlBetas, RegressTheResultOnTheControlsThatMove) {
  // y = 2 c1 - 3 c2 exactly, controls independent: least squares gives (2, -3) up to the ridge.
  const std::vector<PilotRow> both{{2 * 1 - 3 * 0, 1, 0}, {2 * 0 - 3 * 1, 0, 1}, {0, 0, 0}, {2 * 1 - 3 * 1, 1, 1}};
  const ControlBetas b = estimate_control_betas(both);
  EXPECT_NEAR(b.bond, 2.0, 1e-5);
  EXPECT_NEAR(b.forward, -3.0, 1e-5);

  // A bond control that never moves is left out: beta2 = S_y2 / S_22.
  const ControlBetas only_forward = estimate_control_betas({{1.0, 0.5, 1.0}, {3.0, 0.5, 2.0}, {2.0, 0.5, 3.0}});
  EXPECT_EQ(only_forward.bond, 0.0);
  EXPECT_DOUBLE_EQ(only_forward.forward, 0.5);
  const ControlBetas only_bond = estimate_control_betas({{1.0, 1.0, 7.0}, {5.0, 3.0, 7.0}});
  EXPECT_DOUBLE_EQ(only_bond.bond, 2.0);
  EXPECT_EQ(only_bond.forward, 0.0);

  const struct {
    const char* name;
    std::vector<PilotRow> rows;
  } degenerate[] = {{"no rows", {}}, {"one row", {{1.0, 2.0, 3.0}}}, {"constant controls", {{1.0, 2.0, 3.0}, {5.0, 2.0, 3.0}}}};
  for (const auto& c : degenerate) {
    SCOPED_TRACE(c.name);
    const ControlBetas b0 = estimate_control_betas(c.rows);
    EXPECT_EQ(b0.bond, 0.0);
    EXPECT_EQ(b0.forward, 0.0);
  }
}

TEST(ControlBetas, CollinearControlsStillGiveFiniteBetas) {
  const ControlBetas same = estimate_control_betas({{1.0, 1.0, 2.0}, {2.0, 2.0, 4.0}, {4.0, 3.0, 6.0}});
  const ControlBetas opposite = estimate_control_betas({{1.0, 1.0, -2.0}, {2.0, 2.0, -4.0}, {4.0, 3.0, -6.0}});
  for (const ControlBetas& b : {same, opposite}) {
    EXPECT_TRUE(std::isfinite(b.bond));
    EXPECT_TRUE(std::isfinite(b.forward));
  }
}

TEST(ExpectedCashflow, MergesByDateAndCurrencyAndSortsStablyByDate) {
  const Date late(2026, 1, 2);
  const Date early(2025, 7, 1);
  std::vector<ExpectedCashflow> flows;
  const std::vector<RecordedPayment> path{{100.0, late, std::nullopt, 90.0},
                                          {10.0, early, Currency::EUR, 9.0},
                                          {50.0, late, Currency::USD, 45.0},
                                          {20.0, late, Currency::EUR, 18.0}};
  for (int i = 0; i < 10; ++i) merge_payments(flows, path, 0.1, Currency::USD);
  sort_cashflows(flows);
  ASSERT_EQ(flows.size(), 3u);
  EXPECT_EQ(flows[0].date, early);
  EXPECT_EQ(flows[0].currency, Currency::EUR);
  // The unnamed and the named USD payment are one cash flow.
  EXPECT_EQ(flows[1].currency, Currency::USD);
  EXPECT_NEAR(flows[1].amount, 150.0, 1e-12);
  EXPECT_NEAR(flows[1].value, 135.0, 1e-12);
  EXPECT_EQ(flows[2].date, late);
  EXPECT_EQ(flows[2].currency, Currency::EUR);
}

}  // namespace corvane
