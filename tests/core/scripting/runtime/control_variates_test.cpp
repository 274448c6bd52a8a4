#include "scripting/runtime/control_variates.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "scripting/runtime/expected_cashflow.hpp"
#include "scripting/evaluators/evaluator.hpp"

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

// The runs' means of result - betas . controls against those of the result: a result the
// controls replicate pays, one they do not move, or move against, does not; so do a result
// that never moves and a run count too small to spread.
TEST(ControlBatches, TheCorrectionPaysOnlyWhenItSteadiesTheRunsClearly) {
  // Controls varying from path to path, a bond control and a forward control.
  const auto bond = [](std::uint64_t p) { return 0.9 + 0.01 * static_cast<double>((p * 7) % 11); };
  const auto forward = [](std::uint64_t p) { return 0.03 + 0.002 * static_cast<double>((p * 5) % 13); };
  const struct {
    const char* name;
    std::uint64_t paths;
    double (*result)(double bond, double forward, std::uint64_t path);
    ControlBetas betas;
    bool pays;
  } cases[] = {
      {"replicated", 200, [](double b, double f, std::uint64_t) { return 3.0 * b - 2.0 * f + 1.0; }, {3.0, -2.0}, true},
      {"replicated but for noise", 200,
       [](double b, double, std::uint64_t p) { return 3.0 * b + 0.002 * static_cast<double>((p * 3) % 5); },
       {3.0, 0.0}, true},
      {"unrelated", 200, [](double, double, std::uint64_t p) { return static_cast<double>((p * 3) % 5); }, {3.0, -2.0},
       false},
      {"wrong sign", 200, [](double b, double, std::uint64_t) { return 3.0 * b; }, {-3.0, 0.0}, false},
      {"no correction", 200, [](double b, double, std::uint64_t) { return 3.0 * b; }, {0.0, 0.0}, false},
      {"a constant result", 200, [](double, double, std::uint64_t) { return 1.0; }, {3.0, -2.0}, false},
      {"one run", 3, [](double b, double f, std::uint64_t) { return 3.0 * b - 2.0 * f; }, {3.0, -2.0}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ControlBatches batches(c.paths);
    for (std::uint64_t p = 0; p < c.paths; ++p) batches.add(p, c.result(bond(p), forward(p), p), bond(p), forward(p));
    EXPECT_EQ(batches.correction_pays(c.betas), c.pays);
  }
}

// 32 runs at most, of an even number of paths from path 0; paths past the last run are left
// out of the test: here 70 paths make 32 runs of 2, and a wild path 69 changes nothing.
TEST(ControlBatches, RunsKeepPairsTogetherAndLeaveTheRestOut) {
  const auto filled = [](std::uint64_t paths, double last) {
    ControlBatches batches(paths);
    for (std::uint64_t p = 0; p + 1 < paths; ++p) {
      const double c = static_cast<double>(p % 3);
      batches.add(p, 2.0 * c + 0.1 * static_cast<double>(p % 2), c, 0.0);
    }
    batches.add(paths - 1, last, 0.0, 0.0);
    return batches;
  };
  // Each run is one pair of paths (2q, 2q + 1), whose mean result is twice its mean bond
  // control plus 0.05: the correction leaves the runs flat, unless the wild path is in one.
  EXPECT_TRUE(filled(70, 0.0).correction_pays({2.0, 0.0}));
  EXPECT_TRUE(filled(70, 1e9).correction_pays({2.0, 0.0}));
  EXPECT_FALSE(filled(64, 1e9).correction_pays({2.0, 0.0}));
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
