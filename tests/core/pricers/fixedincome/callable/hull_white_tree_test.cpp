#include "pricers/fixedincome/callable/hull_white_tree.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "models/hull_white_parameters.hpp"
#include "support/expect_cv_error.hpp"

namespace corvane {
namespace {

// A curve of continuously compounded 4 % rising to 5 %, read at the step ends.
std::vector<double> discount_factors(std::uint64_t steps, double dt) {
  std::vector<double> factors;
  for (std::uint64_t i = 1; i <= steps; ++i) {
    const double t = static_cast<double>(i) * dt;
    factors.push_back(std::exp(-(0.04 + 0.001 * t) * t));
  }
  return factors;
}

std::vector<double> variances(double sigma, double alpha, std::uint64_t steps, double dt) {
  const std::vector<std::pair<double, double>> schedule = {{0.0, sigma}};
  return transition_variances<double>(schedule, steps, alpha, dt);
}

// A grid of semiannual 4 % coupons on 100 over `years`, callable at `strike` from step
// `first_call` on (none when 0).
BondEventGrid<double> coupon_grid(std::uint64_t steps, double years, std::optional<double> strike,
                                  std::uint64_t first_call) {
  BondEventGrid<double> grid;
  grid.steps = steps;
  grid.maturity = years;
  grid.cashflows.assign(steps + 1, 0.0);
  grid.call_prices.assign(steps + 1, std::nullopt);
  const std::uint64_t per_coupon = steps / static_cast<std::uint64_t>(2 * years);
  for (std::uint64_t j = per_coupon; j <= steps; j += per_coupon) {
    grid.cashflows[j] = 2.0;
    if (strike && first_call > 0 && j >= first_call && j < steps) grid.call_prices[j] = *strike;
  }
  grid.cashflows[steps] += 100.0;
  return grid;
}

TEST(HullWhiteTree, FittedStatePricesRepriceEveryGridDiscountFactor) {
  const std::uint64_t steps = 60;
  const double dt = 5.0 / 60.0;
  const std::vector<double> v = variances(0.012, 0.05, steps, dt);
  const std::vector<double> p = discount_factors(steps, dt);
  const HullWhiteTransitions<double> lattice = lattice_transitions<double>(v, 0.05, dt, kMaxTreeNodes);
  const LatticeFit<double> fit = fit_lattice<double>(lattice, p);
  for (std::uint64_t i = 1; i <= steps; ++i) {
    double sum = 0.0;
    for (std::uint64_t k = lattice.offset[i]; k < lattice.offset[i + 1]; ++k) sum += fit.state_prices[k];
    EXPECT_NEAR(sum, p[i - 1], 1e-14) << i;
  }
  // The root moves to nodes -1, 0, 1 with 1/6, 2/3, 1/6.
  EXPECT_EQ(lattice.transitions[0].targets(), (std::array<std::int64_t, 3>{-1, 0, 1}));
  EXPECT_NEAR(lattice.transitions[0].probabilities[0], 1.0 / 6.0, 1e-15);
  EXPECT_NEAR(lattice.transitions[0].probabilities[1], 2.0 / 3.0, 1e-15);
}

TEST(HullWhiteTree, WithoutMeanReversionStepIHasTwoIPlusOneNodes) {
  const std::uint64_t steps = 40;
  const double dt = 0.1;
  const std::vector<double> v = variances(0.01, 0.0, steps, dt);
  const HullWhiteTransitions<double> lattice = lattice_transitions<double>(v, 0.0, dt, kMaxTreeNodes);
  for (std::uint64_t i = 0; i <= steps; ++i) {
    EXPECT_EQ(lattice.nodes(i), 2 * i + 1) << i;
    EXPECT_EQ(lattice.first_node[i], -static_cast<std::int64_t>(i));
  }
  EXPECT_EQ(tree_node_count(v, 0.0, dt, kMaxTreeNodes), std::optional<std::uint64_t>((steps + 1) * (steps + 1)));
}

TEST(HullWhiteTree, WithoutCallsTheValueIsTheCurveDiscountedCash) {
  const std::uint64_t steps = 96;
  const double years = 4.0;
  const double dt = years / static_cast<double>(steps);
  const double spread = 0.0125;
  const BondEventGrid<double> grid = coupon_grid(steps, years, std::nullopt, 0);
  const std::vector<double> p = discount_factors(steps, dt);
  double expected = 0.0;
  for (std::uint64_t j = 1; j <= steps; ++j) {
    expected += grid.cashflows[j] * p[j - 1] * std::exp(-spread * static_cast<double>(j) * dt);
  }
  for (const double sigma : {0.0, 0.01, 0.03}) {
    SCOPED_TRACE(sigma);
    const HullWhiteTransitions<double> lattice =
        lattice_transitions<double>(variances(sigma, 0.03, steps, dt), 0.03, dt, kMaxTreeNodes);
    EXPECT_NEAR(lattice_value<double>(lattice, p, grid, spread), expected, 1e-12 * expected);
  }
}

TEST(HullWhiteTree, AtZeroSigmaTheValueIsTheDeterministicBackwardRecursion) {
  const std::uint64_t steps = 48;
  const double years = 3.0;
  const double dt = years / static_cast<double>(steps);
  const double spread = 0.004;
  const std::vector<double> p = discount_factors(steps, dt);
  for (const double strike : {100.5, 101.5, 104.0}) {
    SCOPED_TRACE(strike);
    const BondEventGrid<double> grid = coupon_grid(steps, years, strike, 16);
    double expected = grid.cashflows[steps];
    for (std::uint64_t k = steps; k-- > 0;) {
      const double previous = k == 0 ? 1.0 : p[k - 1];
      double held = expected * p[k] / previous * std::exp(-spread * dt);
      if (grid.call_prices[k]) held = std::min(held, *grid.call_prices[k]);
      expected = held + grid.cashflows[k];
    }
    const HullWhiteTransitions<double> lattice =
        lattice_transitions<double>(variances(0.0, 0.03, steps, dt), 0.03, dt, kMaxTreeNodes);
    ASSERT_TRUE(lattice.deterministic);
    EXPECT_NEAR(lattice_value<double>(lattice, p, grid, spread), expected, 1e-12 * expected);
  }
}

// At zero sigma the bond is its cash discounted on the curve up to the first step whose call
// binds, where it pays the call price: each discount factor weighs the cash paid at its
// time, each cash amount is weighed by its discount, and nothing after the call counts.
TEST(HullWhiteTree, AtZeroSigmaEachDiscountFactorWeighsTheCashItDiscounts) {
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
TEST(HullWhiteTree, ReversePassMatchesTheRecordedLattice) {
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
TEST(HullWhiteTree, BuildingIntoUsedStorageGivesTheFreshLatticeAndFit) {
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
  EXPECT_NE(std::ranges::count(lattice.reached, 0), 0);
}

// The lattice a valuation keeps holds each step's moves once for all the steps whose
// spacings and variance are equal bit for bit; its nodes, moves, fit and value must be
// those of the lattice that stores a move per node, bit for bit, built into storage kept
// from the lattices before it.
TEST(HullWhiteTree, SharedMovesGiveThePerNodeLatticeBitForBit) {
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
      const SharedMoves& moves = plain.moves.at(plain.step_moves[i]);
      for (std::uint64_t k = lattice.offset[i]; k < lattice.offset[i + 1]; ++k) {
        if (lattice.reached[k] == 0) continue;
        const auto entry = static_cast<std::size_t>(lattice.node_index(i, k) - moves.first_node);
        ASSERT_EQ(moves.transitions.at(entry).middle, lattice.transitions[k].middle) << i << " " << k;
        ASSERT_EQ(moves.transitions.at(entry).probabilities, lattice.transitions[k].probabilities) << i << " " << k;
        ASSERT_EQ(moves.factor_discounts.at(entry) * plain_fit.drift_discounts[i], fit.node_discounts[k]);
      }
    }
    for (const double spread : {0.003, -0.01}) {
      EXPECT_EQ(rolled_back_value(plain, plain_fit, grid.cashflows, grid.call_prices, spread, rows),
                roll_back<double>(lattice, fit, grid.cashflows, grid.call_prices, spread).front());
    }
  }
}

// On a grid of equal steps the variances take a handful of values, so a long lattice holds
// a handful of sets of moves, not one per step.
TEST(HullWhiteTree, EqualStepsShareTheirMoves) {
  const std::uint64_t steps = 1440;
  const double dt = 30.0 / 1440.0;
  PlainLattice plain;
  plain_lattice_into(variances(0.01, 0.03, steps, dt), 0.03, dt, kMaxTreeNodes, plain);
  EXPECT_LE(plain.moves.size(), 32u);
  std::uint64_t entries = 0;
  for (const SharedMoves& moves : plain.moves) entries += moves.transitions.size();
  EXPECT_LT(entries, plain.offset.back() / 20);
}

// The kept lattice refuses what the per-node one refuses, with the same message.
TEST(HullWhiteTree, SharedMovesRefuseWhatThePerNodeLatticeRefuses) {
  const double dt = 0.1;
  const std::vector<double> p = discount_factors(3, dt);
  std::vector<double> negative = p;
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

// Without the variances' weights the reverse pass skips the reverse of the moves: every
// other derivative must come out as with them, bit for bit, on lattices with and without
// unreached nodes and calls.
TEST(HullWhiteTree, LeavingOutTheVariancesLeavesTheOtherDerivativesAsTheyAre) {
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

TEST(HullWhiteTree, Errors) {
  const double dt = 0.1;
  const std::vector<double> mixed = {1e-4, 0.0, 1e-4};
  const std::vector<double> not_finite = {1e-4, std::nan(""), 1e-4};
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
         const std::vector<double> v = variances(0.01, -50.0, 40, dt);
         (void)lattice_transitions<double>(v, -50.0, dt, kMaxTreeNodes);
       },
       "Invalid value error: Hull-White tree needs more than 8388608 lattice nodes"},
      {"negative discount factor",
       [&] {
         const std::vector<double> v = variances(0.01, 0.03, 3, dt);
         (void)fit_lattice<double>(lattice_transitions<double>(v, 0.03, dt, kMaxTreeNodes), negative);
       },
       "Invalid value error: Bond lattice requires positive discount factors"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expect_cv_error(c.run, CvErrorKind::InvalidValue, c.message);
  }
  EXPECT_FALSE(tree_node_count(wide, 0.0, dt, 10'000).has_value());
}

}  // namespace
}  // namespace corvane
