/*
 * Checks the shared-move lattice against the one that stores moves per node, which serves as the
 * reference. The first test builds both from the same variances, fits both to the same discount
 * factors and compares nodes, moves, fit and rolled-back values for exact equality. The second
 * bounds how many sets of moves a long grid keeps. The third feeds bad inputs to both and compares
 * the error texts. In both versions the lattice has to be built before it can be fitted, and
 * fitted before it can be valued.
 */
#include "pricers/fixedincome/callable/plain_lattice.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "hull_white_tree_test_inputs.hpp"
#include "pricers/fixedincome/callable/hull_white_tree_by_operation.hpp"
#include "utils/cv_error.hpp"

namespace corvane {
namespace {

using namespace lattice_testing;

// The lattice a valuation keeps holds each step's moves once for all the steps whose
// spacings and variance are equal bit for bit; its nodes, moves, fit and value must be
// those of the lattice that stores a move per node, bit for bit, built into storage kept
// from the lattices before it.
TEST(PlainLattice, SharedMovesGiveThePerNodeLatticeBitForBit) {
  const std::uint64_t steps = 36;
  const double dt = 3.0 / 36.0;
  const std::vector<double> p = discount_factors(steps, dt);
  const BondEventGrid<double> grid = coupon_grid(steps, 3.0, 101.0, 12);
  const std::vector<std::pair<double, double>> falling = {{0.0, 0.03}, {1.0, 0.002}};
  const std::vector<std::pair<double, double>> stepped = {{0.0, 0.015}, {1.0, 0.01}, {2.0, 0.02}};
  const struct {
    std::string name;
    std::vector<double> variances;
    double alpha;
  } lattices[] = {
      {"mean reverting", variances(0.01, 0.05, steps, dt), 0.05},
      {"unreached nodes", transition_variances<double>(falling, steps, -0.2, dt), -0.2},
      {"deterministic", variances(0.0, 0.03, steps, dt), 0.03},
      {"stepped volatility", transition_variances<double>(stepped, steps, 0.08, dt), 0.08},
      {"no mean reversion", variances(0.01, 0.0, steps, dt), 0.0},
  };
  // Declared outside the loop so that each case is built over what the last one left behind. A
  // stale entry from an earlier case would then show up as a mismatch; moving these into the loop
  // would lose that check.
  PlainLattice plain;
  PlainLatticeFit plain_fit;
  std::vector<double> rows;
  for (const auto& c : lattices) {
    SCOPED_TRACE(c.name);
    const HullWhiteTransitions<double> lattice = lattice_transitions<double>(c.variances, c.alpha, dt, kMaxTreeNodes);
    const LatticeFit<double> fit = fit_lattice<double>(lattice, p);
    plain_lattice_into(c.variances, c.alpha, dt, kMaxTreeNodes, plain);
    plain_fit_into(plain, p, plain_fit);
    EXPECT_EQ(plain.spacings, lattice.spacings);
    EXPECT_EQ(plain.offset, lattice.offset);
    EXPECT_EQ(plain.first_node, lattice.first_node);
    EXPECT_EQ(plain.reached, lattice.reached);
    EXPECT_EQ(plain_fit.drifts, fit.drifts);
    EXPECT_EQ(plain_fit.sums, fit.sums);
    EXPECT_EQ(plain_fit.state_prices, fit.state_prices);
    for (std::uint64_t i = 0; i < steps; ++i) {
      // The step names its set by index, and a node finds its entry by its distance from the set's
      // first node: node 3 in a set starting at -5 is entry 8.
      const SharedMoves& moves = plain.moves.at(plain.step_moves[i]);
      for (std::uint64_t k = lattice.offset[i]; k < lattice.offset[i + 1]; ++k) {
        // Nodes that no path reaches are left out of the move comparison; the reached flags
        // themselves were already compared in full above.
        if (lattice.reached[k] == 0) continue;
        const auto entry = static_cast<std::size_t>(lattice.node_index(i, k) - moves.first_node);
        ASSERT_EQ(moves.transitions.at(entry).middle, lattice.transitions[k].middle) << i << " " << k;
        ASSERT_EQ(moves.transitions.at(entry).probabilities, lattice.transitions[k].probabilities) << i << " " << k;
        // The shared set can hold only the part of the discount that is equal across its steps, so
        // the step's own drift factor is multiplied in here. The product must equal the stored
        // node discount exactly, not just closely.
        ASSERT_EQ(moves.factor_discounts.at(entry) * plain_fit.drift_discounts[i], fit.node_discounts[k]);
      }
    }
    // One spread of each sign, rolled back on the same fit, so the spread must enter at rollback
    // and leave the fit unchanged.
    for (const double spread : {0.003, -0.01}) {
      EXPECT_EQ(rolled_back_value(plain, plain_fit, grid.cashflows, grid.call_prices, spread, rows),
                roll_back<double>(lattice, fit, grid.cashflows, grid.call_prices, spread).front());
    }
  }
}

// On a grid of equal steps the variances take a handful of values, so a long lattice holds
// a handful of sets of moves, not one per step.
TEST(PlainLattice, EqualStepsShareTheirMoves) {
  const std::uint64_t steps = 1440;
  const double dt = 30.0 / 1440.0;
  PlainLattice plain;
  plain_lattice_into(variances(0.01, 0.03, steps, dt), 0.03, dt, kMaxTreeNodes, plain);
  EXPECT_LE(plain.moves.size(), 32u);
  std::uint64_t entries = 0;
  for (const SharedMoves& moves : plain.moves) entries += moves.transitions.size();
  // The last offset is the node count over all steps, so the shared sets together must hold less
  // than a twentieth of what one entry per node would take.
  EXPECT_LT(entries, plain.offset.back() / 20);
}

// The kept lattice refuses what the per-node one refuses, with the same message.
TEST(PlainLattice, SharedMovesRefuseWhatThePerNodeLatticeRefuses) {
  const double dt = 0.1;
  const std::vector<double> p = discount_factors(3, dt);
  std::vector<double> negative = p;
  // Discount factors are passed only to the fit, so this case exercises a refusal there and not in
  // the building of the lattice.
  negative[1] = -0.5;
  const struct {
    std::string name;
    std::vector<double> variances;
    double alpha;
    std::uint64_t budget;
    std::vector<double> discount_factors;
  } cases[] = {
      {"mixed variances", {1e-4, 0.0, 1e-4}, 0.03, kMaxTreeNodes, p},
      {"NaN variance", {1e-4, std::nan(""), 1e-4}, 0.03, kMaxTreeNodes, p},
      {"infinite variance", {1e-4, HUGE_VAL, 1e-4}, 0.03, kMaxTreeNodes, p},
      {"beyond the node budget", variances(0.01, 0.0, 100, dt), 0.0, 10'000, discount_factors(100, dt)},
      {"runaway outer nodes", variances(0.01, -50.0, 40, dt), -50.0, kMaxTreeNodes, discount_factors(40, dt)},
      {"negative discount factor", variances(0.01, 0.03, 3, dt), 0.03, kMaxTreeNodes, negative},
  };
  // Turns a run into its error text, or a fixed phrase if nothing is thrown, so that two runs can
  // be compared as strings.
  const auto message_of = [](const std::function<void()>& run) -> std::string {
    try {
      run();
    } catch (const CvError& e) {
      return e.what();
    }
    return "no error";
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string expected = message_of([&] {
      (void)fit_lattice<double>(lattice_transitions<double>(c.variances, c.alpha, dt, c.budget), c.discount_factors);
    });
    // Without this, a case that both versions accept would pass, since both would return the same
    // phrase.
    EXPECT_NE(expected, "no error");
    EXPECT_EQ(message_of([&] {
                PlainLattice plain;
                PlainLatticeFit fit;
                plain_lattice_into(c.variances, c.alpha, dt, c.budget, plain);
                plain_fit_into(plain, c.discount_factors, fit);
              }),
              expected);
  }
}

}  // namespace
}  // namespace corvane
