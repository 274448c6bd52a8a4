/*
 * Checks a trinomial Hull-White lattice through its stages: variances give the transitions, a fit
 * to the discount factors gives state prices and drifts, and a backward roll gives the bond value.
 * Results are held against sums and recursions that need no lattice. Discount factors start at the
 * end of the first step, so p[i - 1] belongs to step i, while the grid's cashflows and call prices
 * are indexed by step from 0. Building into used storage must equal a fresh build exactly, and bad
 * inputs must raise InvalidValue errors.
 */
#include "pricers/fixedincome/callable/hull_white_tree_by_operation.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "hull_white_tree_test_inputs.hpp"
#include "support/expect_cv_error.hpp"

namespace corvane {
namespace {

using namespace lattice_testing;

// A state price is today's value of one unit paid at a single node, so the prices over all nodes
// of step i must add up to the discount factor to that step.
TEST(HullWhiteTreeByOperation, FittedStatePricesRepriceEveryGridDiscountFactor) {
  const std::uint64_t steps = 60;
  const double dt = 5.0 / 60.0;
  const std::vector<double> v = variances(0.012, 0.05, steps, dt);
  const std::vector<double> p = discount_factors(steps, dt);
  const HullWhiteTransitions<double> lattice = lattice_transitions<double>(v, 0.05, dt, kMaxTreeNodes);
  const LatticeFit<double> fit = fit_lattice<double>(lattice, p);
  for (std::uint64_t i = 1; i <= steps; ++i) {
    double sum = 0.0;
    // Nodes of all steps lie in one flat array; step i owns the indices from offset[i] up to, but
    // not including, offset[i + 1].
    for (std::uint64_t k = lattice.offset[i]; k < lattice.offset[i + 1]; ++k) sum += fit.state_prices[k];
    EXPECT_NEAR(sum, p[i - 1], 1e-14) << i;
  }
  // The root moves to nodes -1, 0, 1 with 1/6, 2/3, 1/6.
  EXPECT_EQ(lattice.transitions[0].targets(), (std::array<std::int64_t, 3>{-1, 0, 1}));
  // One spacing either way with probability 1/6 gives a variance of a third of the squared
  // spacing, and equal outer weights keep the mean at zero.
  EXPECT_NEAR(lattice.transitions[0].probabilities[0], 1.0 / 6.0, 1e-15);
  EXPECT_NEAR(lattice.transitions[0].probabilities[1], 2.0 / 3.0, 1e-15);
}

// Without calls the bond is a fixed set of payments, and the fit reprices each of them, so
// volatility must not change the value. The three sigmas share one expected number, and zero also
// takes the deterministic lattice through the same check.
TEST(HullWhiteTreeByOperation, WithoutCallsTheValueIsTheCurveDiscountedCash) {
  const std::uint64_t steps = 96;
  const double years = 4.0;
  const double dt = years / static_cast<double>(steps);
  const double spread = 0.0125;
  const BondEventGrid<double> grid = coupon_grid(steps, years, std::nullopt, 0);
  const std::vector<double> p = discount_factors(steps, dt);
  double expected = 0.0;
  for (std::uint64_t j = 1; j <= steps; ++j) {
    // Coupons fall every 12 steps of 1/24 year. The first adds 2 * p[11] * exp(-0.0125 * 0.5).
    expected += grid.cashflows[j] * p[j - 1] * std::exp(-spread * static_cast<double>(j) * dt);
  }
  for (const double sigma : {0.0, 0.01, 0.03}) {
    SCOPED_TRACE(sigma);
    const HullWhiteTransitions<double> lattice =
        lattice_transitions<double>(variances(sigma, 0.03, steps, dt), 0.03, dt, kMaxTreeNodes);
    EXPECT_NEAR(lattice_value<double>(lattice, p, grid, spread), expected, 1e-12 * expected);
  }
}

TEST(HullWhiteTreeByOperation, AtZeroSigmaTheValueIsTheDeterministicBackwardRecursion) {
  const std::uint64_t steps = 48;
  const double years = 3.0;
  const double dt = years / static_cast<double>(steps);
  const double spread = 0.004;
  const std::vector<double> p = discount_factors(steps, dt);
  for (const double strike : {100.5, 101.5, 104.0}) {
    SCOPED_TRACE(strike);
    // Three years in 48 steps put a coupon on every eighth step; calls start at step 16, the end
    // of year one, and none is set at maturity.
    const BondEventGrid<double> grid = coupon_grid(steps, years, strike, 16);
    double expected = grid.cashflows[steps];
    // The test and decrement in one expression visits steps - 1 down to 0 without the unsigned
    // index wrapping inside the body.
    for (std::uint64_t k = steps; k-- > 0;) {
      const double previous = k == 0 ? 1.0 : p[k - 1];
      // p[k] / previous is the forward discount over the step from k to k + 1; at k = 0 the
      // earlier factor is 1, as there is no stored entry for today.
      double held = expected * p[k] / previous * std::exp(-spread * dt);
      // The cap comes after discounting and before this step's coupon is added, so the holder gets
      // the coupon on top of the call price. Swapping the two steps would let the strike swallow
      // the coupon.
      if (grid.call_prices[k]) held = std::min(held, *grid.call_prices[k]);
      expected = held + grid.cashflows[k];
    }
    const HullWhiteTransitions<double> lattice =
        lattice_transitions<double>(variances(0.0, 0.03, steps, dt), 0.03, dt, kMaxTreeNodes);
    ASSERT_TRUE(lattice.deterministic);
    EXPECT_NEAR(lattice_value<double>(lattice, p, grid, spread), expected, 1e-12 * expected);
  }
}

// Compares with exact equality, since reuse may not change even the last bit. The size check is an
// ASSERT because the loop indexes both arrays; a failed ASSERT leaves only this helper, and the
// calling test goes on.
void expect_same_lattice(const HullWhiteTransitions<double>& reused, const HullWhiteTransitions<double>& fresh) {
  EXPECT_EQ(reused.dt, fresh.dt);
  EXPECT_EQ(reused.growth, fresh.growth);
  EXPECT_EQ(reused.deterministic, fresh.deterministic);
  EXPECT_EQ(reused.spacings, fresh.spacings);
  EXPECT_EQ(reused.first_node, fresh.first_node);
  EXPECT_EQ(reused.offset, fresh.offset);
  EXPECT_EQ(reused.reached, fresh.reached);
  ASSERT_EQ(reused.transitions.size(), fresh.transitions.size());
  for (std::size_t k = 0; k < fresh.transitions.size(); ++k) {
    ASSERT_EQ(reused.transitions[k].middle, fresh.transitions[k].middle) << k;
    ASSERT_EQ(reused.transitions[k].probabilities, fresh.transitions[k].probabilities) << k;
  }
}

// Storage kept from other lattices, a wider one among them, must leave nothing of them
// behind: the lattice, its fit and the value equal those built afresh, bit for bit.
TEST(HullWhiteTreeByOperation, BuildingIntoUsedStorageGivesTheFreshLatticeAndFit) {
  const std::uint64_t steps = 36;
  const double dt = 3.0 / 36.0;
  const std::vector<double> p = discount_factors(steps, dt);
  const BondEventGrid<double> grid = coupon_grid(steps, 3.0, 101.0, 12);
  // The volatility falls sharply after a year, so the spacing shrinks more than threefold
  // and some nodes of that step are never reached.
  const std::vector<std::pair<double, double>> falling = {{0.0, 0.03}, {1.0, 0.002}};
  const struct {
    std::string name;
    std::vector<double> variances;
    double alpha;
  } lattices[] = {
      {"unreached nodes", transition_variances<double>(falling, steps, -0.2, dt), -0.2},
      {"deterministic", variances(0.0, 0.03, steps, dt), 0.03},
      {"mean reverting", variances(0.01, 0.05, steps, dt), 0.05},
      {"unreached nodes again", transition_variances<double>(falling, steps, -0.2, dt), -0.2},
  };
  // Declared outside the loop on purpose: each case builds over what the previous one left. Moving
  // them inside would make every build fresh and the test empty.
  HullWhiteTransitions<double> lattice;
  LatticeFit<double> fit;
  std::vector<double> values;
  for (const auto& c : lattices) {
    SCOPED_TRACE(c.name);
    const HullWhiteTransitions<double> fresh = lattice_transitions<double>(c.variances, c.alpha, dt, kMaxTreeNodes);
    const LatticeFit<double> fresh_fit = fit_lattice<double>(fresh, p);
    lattice_transitions_into<double>(c.variances, c.alpha, dt, kMaxTreeNodes, lattice);
    fit_lattice_into<double>(lattice, p, fit);
    expect_same_lattice(lattice, fresh);
    EXPECT_EQ(fit.drifts, fresh_fit.drifts);
    EXPECT_EQ(fit.sums, fresh_fit.sums);
    EXPECT_EQ(fit.state_prices, fresh_fit.state_prices);
    EXPECT_EQ(fit.node_discounts, fresh_fit.node_discounts);
    roll_back_into<double>(lattice, fit, grid.cashflows, grid.call_prices, 0.003, values);
    EXPECT_EQ(values, roll_back<double>(fresh, fresh_fit, grid.cashflows, grid.call_prices, 0.003));
  }
  // The last case must really leave nodes unreached, or the cases named for them would not
  // exercise that path. This reads the lattice left by the final pass, so that case has to stay
  // last.
  EXPECT_NE(std::ranges::count(lattice.reached, 0), 0);
}

TEST(HullWhiteTreeByOperation, Errors) {
  const double dt = 0.1;
  // Zero variance is accepted when it holds on every step, as the deterministic lattice; a zero
  // between positive steps is refused.
  const std::vector<double> mixed = {1e-4, 0.0, 1e-4};
  const std::vector<double> not_finite = {1e-4, std::nan(""), 1e-4};
  // Without mean reversion step i has 2i + 1 nodes, so 100 steps need 101 * 101 = 10201, just over
  // the budget of 10000.
  const std::vector<double> wide = variances(0.01, 0.0, 100, dt);
  const std::vector<double> p = discount_factors(3, dt);
  std::vector<double> negative = p;
  negative[1] = -0.5;
  const struct {
    std::string name;
    std::function<void()> run;
    std::string message;
  } cases[] = {
      {"mixed variances", [&] { (void)lattice_transitions<double>(mixed, 0.03, dt, kMaxTreeNodes); },
       "Invalid value error: Hull-White tree requires positive variance on each stochastic interval"},
      {"NaN variance", [&] { (void)lattice_transitions<double>(not_finite, 0.03, dt, kMaxTreeNodes); },
       "Invalid value error: Hull-White tree variance at step 1 is not finite"},
      {"beyond the node budget", [&] { (void)lattice_transitions<double>(wide, 0.0, dt, 10'000); },
       "Invalid value error: Hull-White tree needs more than 10000 lattice nodes"},
      {"a strongly negative mean reversion, whose outer nodes run away",
       [&] {
         // With alpha -50 and dt 0.1 a node's distance from the centre grows by about exp(5), or
         // 148 times, per step, so the budget is exceeded long before the 40 steps are done.
         const std::vector<double> v = variances(0.01, -50.0, 40, dt);
         (void)lattice_transitions<double>(v, -50.0, dt, kMaxTreeNodes);
       },
       "Invalid value error: Hull-White tree needs more than 8388608 lattice nodes"},
      {"negative discount factor",
       [&] {
         // The variances here are valid, so the lattice builds and the error comes from the fit,
         // on the second discount factor.
         const std::vector<double> v = variances(0.01, 0.03, 3, dt);
         (void)fit_lattice<double>(lattice_transitions<double>(v, 0.03, dt, kMaxTreeNodes), negative);
       },
       "Invalid value error: Bond lattice requires positive discount factors"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expect_cv_error(c.run, CvErrorKind::InvalidValue, c.message);
  }
  // The counting function reports the same excess as an empty optional instead of an error.
  EXPECT_FALSE(tree_node_count(wide, 0.0, dt, 10'000).has_value());
}

}  // namespace
}  // namespace corvane
