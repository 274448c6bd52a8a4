#include "xva/variation_margin_account.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ad/dual.hpp"
#include "ad/tape.hpp"

namespace corvane {
namespace {

// The exposures of one path of values under one account, no accrual.
std::vector<double> exposures(double counterparty_threshold, double own_threshold, double mta,
                              const std::vector<double>& values, const std::vector<double>& accruals = {}) {
  VariationMarginAccount<double> account(counterparty_threshold, own_threshold, mta);
  std::vector<double> out;
  for (std::size_t i = 0; i < values.size(); ++i) {
    out.push_back(account.exposure_after_call(values[i], accruals.empty() ? 1.0 : accruals[i]));
  }
  return out;
}

TEST(VariationMarginAccount, MarginCallsFollowThresholdsAndMinimumTransfer) {
  const struct {
    std::string name;
    double counterparty_threshold, own_threshold, mta;
    std::vector<double> values;
    std::vector<double> accruals;
    std::vector<double> expected;
  } cases[] = {
      {"zero thresholds and transfer leave nothing", 0, 0, 0, {12, -8, 3}, {}, {0, 0, 0}},
      {"counterparty threshold left uncollateralised", 10, 5, 0, {12, 12, 12}, {}, {10, 10, 10}},
      {"target back to zero inside the band", 10, 5, 0, {12, 8}, {}, {10, 8}},
      {"own threshold at the value gives no call", 0, 3, 0, {-3}, {}, {-3}},
      {"own threshold below the value calls the excess", 0, 3, 0, {-3.5}, {}, {-3}},
      // Targets 2 then 4: a move of exactly the minimum transfer is made.
      {"a move equal to the minimum transfer is made", 10, 0, 2, {12, 14}, {}, {10, 10}},
      // Targets 1, 2, 3.5: the first and last moves are too small and keep the balance.
      {"a smaller move keeps the balance", 10, 0, 2, {11, 12, 13.5}, {}, {11, 10, 11.5}},
      // The balance of 2 accrues to 2.2 before the second call, which does not move it.
      {"the balance accrues between calls", 10, 0, 2, {12, 13.5}, {1.0, 1.1}, {10, 11.3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = exposures(c.counterparty_threshold, c.own_threshold, c.mta, c.values, c.accruals);
    ASSERT_EQ(got.size(), c.expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.expected[i], 1e-12) << "date " << i;
  }
}

TEST(VariationMarginAccount, UnmovedBalanceKeepsItsAccrual) {
  // Target 2 is called on the first date; on the second the target 2.05 is within the
  // minimum transfer of the accrued 2.2, so the accrued balance stays.
  VariationMarginAccount<double> account(10.0, 0.0, 1.0);
  EXPECT_DOUBLE_EQ(account.exposure_after_call(12.0, 1.0), 10.0);
  EXPECT_DOUBLE_EQ(account.exposure_after_call(12.05, 1.1), 12.05 - 2.2);
  EXPECT_DOUBLE_EQ(account.collateral(), 2.2);
}

// The branch taken carries no derivative; the exposure follows the values, the collateral
// they set and the accrual.
TEST(VariationMarginAccount, DerivativesFlowThroughCollateralAndAccrual) {
  Tape::start_recording();
  VariationMarginAccount<Dual> account(10.0, 0.0, 2.0);
  const Dual first(12.0);
  const Dual second(13.5);
  const Dual accrual(1.1);
  (void)account.exposure_after_call(first, Dual::constant(1.0));
  // The balance 2 = first - 10 accrues to 2.2 and is not moved (target 3.5 is too close).
  const Dual exposure = account.exposure_after_call(second, accrual);
  EXPECT_NEAR(exposure.value(), 13.5 - 2.2, 1e-12);
  exposure.backward_to_mark();
  EXPECT_NEAR(v_part(second.adjoint()), 1.0, 1e-12);
  EXPECT_NEAR(v_part(first.adjoint()), -1.1, 1e-12);
  EXPECT_NEAR(v_part(accrual.adjoint()), -2.0, 1e-12);
  Tape::stop_recording();
  Tape::rewind_to_init();
}

}  // namespace
}  // namespace corvane
