#include "xva/variation_margin_account.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ad/dual.hpp"
#include "ad/tape.hpp"
#include "support/finite_difference.hpp"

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

TEST(VariationMarginAccount, TheSmoothedTwinCallsAShareOfEachMoveUpToTwiceTheMinimum) {
  // Thresholds 10 and 0, minimum transfer 2: the twin calls |move| / 4 of a move below 4.
  const struct {
    std::string name;
    double mta;
    std::vector<double> values;
    std::vector<double> expected;
  } cases[] = {
      // Target 3: three quarters of it called.
      {"a share of a move below twice the minimum", 2, {13}, {13 - 0.75 * 3}},
      // Target 1 (a quarter called, 0.25), then 1.5: a move of 1.25, 1.25 / 4 of it called.
      {"a share of each later move", 2, {11, 11.5}, {11 - 0.25, 11.5 - 0.25 - 1.25 / 4 * 1.25}},
      {"the full move from twice the minimum on", 2, {15, 19}, {10, 10}},
      {"no minimum transfer: the rule itself", 0, {12, -8, 3, 14}, {10, 0, 3, 10}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    VariationMarginAccount<double> account(10.0, 0.0, c.mta, MinimumTransferCall::Smoothed);
    for (std::size_t i = 0; i < c.values.size(); ++i) {
      EXPECT_NEAR(account.exposure_after_call(c.values[i], 1.0), c.expected[i], 1e-12) << "date " << i;
    }
  }
}

// The second exposure of a path of two values under thresholds 10 and 0, minimum transfer 2.
template <Scalar T>
T second_exposure(const T& first, const T& second, const T& accrual, MinimumTransferCall call) {
  VariationMarginAccount<T> account(10.0, 0.0, 2.0, call);
  (void)account.exposure_after_call(first, T(1.0));
  return account.exposure_after_call(second, accrual);
}

// The twin's exposure moves with the share of each move it calls; the derivative of the
// balance after a call with respect to the one before, 1 - |move| / M, stays within [-1, 1]
// across the band, so calls in a row do not multiply a path's sensitivities.
TEST(VariationMarginAccount, TheTwinsDerivativesAreThoseOfItsCalls) {
  const double first = 13.0, accrual = 1.1;
  const auto twin = [](double f, double s, double r) { return second_exposure(f, s, r, MinimumTransferCall::Smoothed); };
  for (const double second : {11.0, 12.3, 13.2, 14.9, 17.0}) {
    SCOPED_TRACE(second);
    Tape::start_recording();
    const Dual x(first), y(second), a(accrual);
    second_exposure(x, y, a, MinimumTransferCall::Smoothed).backward_to_mark();
    EXPECT_NEAR(v_part(x.adjoint()), central_difference([&](double v) { return twin(v, second, accrual); }, first), 1e-6);
    EXPECT_NEAR(v_part(y.adjoint()), central_difference([&](double v) { return twin(first, v, accrual); }, second), 1e-6);
    EXPECT_NEAR(v_part(a.adjoint()), central_difference([&](double v) { return twin(first, second, v); }, accrual), 1e-6);
    Tape::stop_recording();
    Tape::rewind_to_init();
  }
  for (double move = 0.0; move < 5.0; move += 0.01) {
    SCOPED_TRACE(move);
    Tape::start_recording();
    // A first value of 3 leaves a balance of 3^2 / 4 = 2.25, 3 / 2 per unit of the value;
    // the second call meets a target `move` above it.
    const Dual first(3.0);
    VariationMarginAccount<Dual> account(0.0, 0.0, 2.0, MinimumTransferCall::Smoothed);
    (void)account.exposure_after_call(first, Dual::constant(1.0));
    const Dual exposure = account.exposure_after_call(Dual::constant(2.25 + move), Dual::constant(1.0));
    exposure.backward_to_mark();
    // d exposure / d first = -(d balance_2 / d balance_1) (d balance_1 / d first).
    const double balance_slope = -v_part(first.adjoint()) / 1.5;
    EXPECT_LE(std::abs(balance_slope), 1.0 + 1e-12);
    Tape::stop_recording();
    Tape::rewind_to_init();
  }
}

}  // namespace
}  // namespace corvane
