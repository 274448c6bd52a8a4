// The lattice of plain numbers a valuation keeps and rolls back over: the nodes, moves and
// discounts of the lattice over either number type (hull_white_tree_by_operation.hpp) over
// double, bit for bit, stored by what they depend on, so that a roll-back streams no
// per-node moves or discounts. Its reverse pass is lattice_gradient.hpp.
//
//   plain_lattice_into(variances, 0.03, dt, kMaxTreeNodes, lattice);
//   plain_fit_into(lattice, discount_factors, fit);
//   const double value = rolled_back_value(lattice, fit, cash, call_prices, spread, rows);
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "pricers/fixedincome/callable/hull_white_tree.hpp"

namespace corvane {

// What the reverse pass reads of a move: the offset of its mean from its middle target,
// its probabilities before the floor at zero and the normalisation, and their floored sum.
struct MoveShape {
  double offset = 0.0;
  std::array<double, 3> raw{};
  double sum = 0.0;
};

// A node's move and its factor discount exp(-j dx_i dt) depend only on j and on its step's
// spacings and variance. On a grid of equal steps the variances take only a handful of
// distinct values (they differ in the last bits from the rounding of the step times), so
// each set of moves is held once for all the steps that share it, indexed by j; a node
// keeps only whether it is reached and, in the fit, its state price.
struct SharedMoves {
  double previous_spacing = 0.0;  // what the moves depend on, besides j and the growth
  double spacing = 0.0;
  double variance = 0.0;
  std::int64_t first_node = 0;                  // the j of entry 0
  std::vector<Transition<double>> transitions;  // by j - first_node; set where a step reaches j
  std::vector<double> factor_discounts;         // exp(-(j dt) previous_spacing), the same
  std::vector<MoveShape> shapes;                // the same
};

struct PlainLattice : LatticeSteps<double> {
  std::vector<std::uint32_t> step_moves;  // n: which of `moves` each step takes
  std::vector<SharedMoves> moves;
};

// The lattice of lattice_transitions<double>, with its errors (the same messages, checked
// in the same order), into `lattice`, every member of which is set anew.
void plain_lattice_into(std::span<const double> variances, double alpha, double dt, std::uint64_t budget,
                        PlainLattice& lattice);

// The fit of fit_lattice<double>, with its errors; a node's discount is its moves' factor
// discount times its step's drift discount, the product fit_lattice stores.
struct PlainLatticeFit {
  std::vector<double> drifts;
  std::vector<double> sums;
  std::vector<double> drift_discounts;  // exp(-drift_i dt)
  std::vector<double> state_prices;
};

void plain_fit_into(const PlainLattice& lattice, std::span<const double> discount_factors, PlainLatticeFit& fit);

// The root value of roll_back over the lattice, node for node the same arithmetic,
// keeping only two steps' values in `rows` (reused storage).
double rolled_back_value(const PlainLattice& lattice, const PlainLatticeFit& fit, std::span<const double> cash,
                         std::span<const std::optional<double>> call_prices, double spread, std::vector<double>& rows);

}  // namespace corvane
