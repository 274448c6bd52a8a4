// The derivatives of a plain lattice value (plain_lattice.hpp) by one hand-written reverse
// pass, which the AD valuation records as a handful of tape nodes instead of a dozen per
// lattice node. Its value is rolled_back_value's; its derivatives are checked against the
// lattice over Dual recorded operation by operation (hull_white_tree_by_operation.hpp).
//
//   const LatticeGradient gradient = lattice_gradient(lattice, fit, variances, discount_factors, cash,
//                                                     call_prices, spread, workspace);
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "pricers/fixedincome/callable/plain_lattice.hpp"

namespace corvane {

// A discount factor's derivative is taken through the drifts of its own step and the next
// alone, the fit's dependence on it in closed form; only the variances' derivatives run
// back over the fit.
struct LatticeGradient {
  double value = 0.0;
  std::vector<double> discount_factors;  // d value / d discount_factors[i]
  std::vector<double> variances;         // d value / d variances[i]
  std::vector<double> cash;              // d value / d cash[j]
  double spread = 0.0;
};

// Per-node scratch of the roll-back and its reverse, kept between valuations.
struct LatticeWorkspace {
  // Two steps' values of a roll-back, then two steps' weights of the gradient's pass from
  // the root.
  std::vector<double> rows;
  // Every node's value with the variances' weights; without them, every node's continuation.
  std::vector<double> values;
  // With the variances' weights only: every node's continuation weight and, in the reverse
  // of the fit, its state price's weight.
  std::vector<double> continuation_weights;
  std::vector<double> state_weights;
};

// Whether the variances' derivatives are wanted: with none of them on the tape (a fixed
// volatility), the reverse of the fit and the moves, most of the pass, is skipped and they
// are zero.
enum class VarianceWeights { Wanted, Unwanted };

// `variances` and `discount_factors` are those the lattice and the fit were built from.
LatticeGradient lattice_gradient(const PlainLattice& lattice, const PlainLatticeFit& fit,
                                 std::span<const double> variances, std::span<const double> discount_factors,
                                 std::span<const double> cash, std::span<const std::optional<double>> call_prices,
                                 double spread, LatticeWorkspace& workspace,
                                 VarianceWeights variance_weights = VarianceWeights::Wanted);

}  // namespace corvane
