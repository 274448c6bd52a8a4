#include "pricers/fixedincome/callable/lattice_gradient.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ad/tape.hpp"
#include "hull_white_tree_test_inputs.hpp"
#include "pricers/fixedincome/callable/hull_white_tree_by_operation.hpp"

namespace corvane {
namespace {

using namespace lattice_testing;

// At zero sigma the bond is its cash discounted on the curve up to the first step whose call
// binds, where it pays the call price: each discount factor weighs the cash paid at its
// time, each cash amount is weighed by its discount, and nothing after the call counts.
TEST(LatticeGradient, AtZeroSigmaEachDiscountFactorWeighsTheCashItDiscounts) {
  const std::uint64_t steps = 48;
  const double years = 3.0;
  const double dt = years / static_cast<double>(steps);
  const double spread = 0.004;
  const std::vector<double> p = discount_factors(steps, dt);
  const std::vector<double> v = variances(0.0, 0.03, steps, dt);
  for (const double strike : {98.0, 104.0}) {
    SCOPED_TRACE(strike);
    const BondEventGrid<double> grid = coupon_grid(steps, years, strike, 16);
    // The first step whose call binds, by the backward recursion.
    std::uint64_t called = steps;
    double continuation = grid.cashflows[steps];
    for (std::uint64_t k = steps; k-- > 0;) {
      const double previous = k == 0 ? 1.0 : p[k - 1];
      double held = continuation * p[k] / previous * std::exp(-spread * dt);
      if (grid.call_prices[k] && !(held < *grid.call_prices[k])) {
        held = *grid.call_prices[k];
        called = k;
      }
      continuation = held + grid.cashflows[k];
    }
    ASSERT_EQ(called < steps, strike < 101.0);
    PlainLattice lattice;
    PlainLatticeFit fit;
    plain_lattice_into(v, 0.03, dt, kMaxTreeNodes, lattice);
    ASSERT_TRUE(lattice.deterministic);
    plain_fit_into(lattice, p, fit);
    LatticeWorkspace workspace;
    const LatticeGradient gradient =
        lattice_gradient(lattice, fit, v, p, grid.cashflows, grid.call_prices, spread, workspace);
    double spread_weight = 0.0;
    for (std::uint64_t k = 1; k <= steps; ++k) {
      const double time = static_cast<double>(k) * dt;
      const double discount = p[k - 1] * std::exp(-spread * time);
      const double paid = k < called ? grid.cashflows[k] : k == called ? *grid.call_prices[k] + grid.cashflows[k] : 0.0;
      EXPECT_NEAR(gradient.discount_factors[k - 1], paid * std::exp(-spread * time), 1e-12 * 100.0) << k;
      EXPECT_NEAR(gradient.cash[k], k <= called ? discount : 0.0, 1e-14) << k;
      spread_weight -= time * paid * discount;
    }
    EXPECT_NEAR(gradient.spread, spread_weight, 1e-12 * std::fabs(spread_weight));
  }
}

// The derivatives of the reverse pass against every operation recorded on the tape, on a
// grid where the call binds at some nodes and not at others, and where mean reversion is
// negative so the outer nodes keep spreading.
TEST(LatticeGradient, ReversePassMatchesTheRecordedLattice) {
  const std::uint64_t steps = 24;
  const double years = 3.0;
  const double dt = years / static_cast<double>(steps);
  for (const double alpha : {0.08, -0.05}) {
    SCOPED_TRACE(alpha);
    const std::vector<std::pair<double, double>> schedule = {{0.0, 0.015}, {1.0, 0.01}, {2.0, 0.02}};
    const std::vector<double> v = transition_variances<double>(schedule, steps, alpha, dt);
    const std::vector<double> p = discount_factors(steps, dt);
    const BondEventGrid<double> grid = coupon_grid(steps, years, 101.0, 8);
    const double spread = 0.002;

    PlainLattice plain;
    PlainLatticeFit fit;
    plain_lattice_into(v, alpha, dt, kMaxTreeNodes, plain);
    plain_fit_into(plain, p, fit);
    LatticeWorkspace workspace;
    const LatticeGradient gradient =
        lattice_gradient(plain, fit, v, p, grid.cashflows, grid.call_prices, spread, workspace);

    Tape::start_recording();
    Tape::set_mark();
    std::vector<Dual> ad_v(v.begin(), v.end());
    std::vector<Dual> ad_p(p.begin(), p.end());
    BondEventGrid<Dual> ad_grid{{}, grid.call_prices, grid.maturity, grid.steps};
    for (const double c : grid.cashflows) ad_grid.cashflows.emplace_back(c);
    const Dual ad_spread = spread;
    const HullWhiteTransitions<Dual> lattice = lattice_transitions<Dual>(ad_v, alpha, dt, kMaxTreeNodes);
    const Dual result = lattice_value<Dual>(lattice, ad_p, ad_grid, ad_spread);
    Tape::stop_recording();
    result.backward_to_mark();

    EXPECT_EQ(result.value(), gradient.value);
    const double scale = 1e-10 * std::fabs(gradient.value);
    for (std::uint64_t i = 0; i < steps; ++i) {
      EXPECT_NEAR(gradient.discount_factors[i], v_part(ad_p[i].adjoint()), scale) << "P " << i;
      EXPECT_NEAR(gradient.variances[i], v_part(ad_v[i].adjoint()), 1e-8 * std::fabs(v_part(ad_v[i].adjoint())) + scale)
          << "V " << i;
    }
    for (std::uint64_t j = 0; j <= steps; ++j) {
      EXPECT_NEAR(gradient.cash[j], v_part(ad_grid.cashflows[j].adjoint()), 1e-13) << "C " << j;
    }
    EXPECT_NEAR(gradient.spread, v_part(ad_spread.adjoint()), scale);
  }
}

// Without the variances' weights the reverse pass skips the reverse of the moves: every
// other derivative must come out as with them, bit for bit, on lattices with and without
// unreached nodes and calls.
TEST(LatticeGradient, LeavingOutTheVariancesLeavesTheOtherDerivativesAsTheyAre) {
  const std::uint64_t steps = 36;
  const double dt = 3.0 / 36.0;
  const std::vector<double> p = discount_factors(steps, dt);
  const std::vector<std::pair<double, double>> falling = {{0.0, 0.03}, {1.0, 0.002}};
  const struct {
    std::string name;
    std::vector<double> variances;
    double alpha;
    BondEventGrid<double> grid;
  } cases[] = {
      {"callable", variances(0.01, 0.05, steps, dt), 0.05, coupon_grid(steps, 3.0, 101.0, 12)},
      {"unreached nodes", transition_variances<double>(falling, steps, -0.2, dt), -0.2,
       coupon_grid(steps, 3.0, 100.5, 6)},
      {"no calls", variances(0.01, 0.05, steps, dt), 0.05, coupon_grid(steps, 3.0, std::nullopt, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PlainLattice lattice;
    PlainLatticeFit fit;
    plain_lattice_into(c.variances, c.alpha, dt, kMaxTreeNodes, lattice);
    plain_fit_into(lattice, p, fit);
    LatticeWorkspace workspace;
    const LatticeGradient full = lattice_gradient(lattice, fit, c.variances, p, c.grid.cashflows,
                                                  c.grid.call_prices, 0.002, workspace, VarianceWeights::Wanted);
    const LatticeGradient without = lattice_gradient(lattice, fit, c.variances, p, c.grid.cashflows,
                                                     c.grid.call_prices, 0.002, workspace, VarianceWeights::Unwanted);
    EXPECT_EQ(without.value, full.value);
    EXPECT_EQ(without.discount_factors, full.discount_factors);
    EXPECT_EQ(without.cash, full.cash);
    EXPECT_EQ(without.spread, full.spread);
    EXPECT_EQ(without.variances, std::vector<double>(steps, 0.0));
    EXPECT_NE(full.variances, std::vector<double>(steps, 0.0));
  }
}

}  // namespace
}  // namespace corvane
