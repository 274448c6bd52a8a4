// What the plain lattice's roll-back (plain_lattice.cpp) and its reverse pass
// (lattice_gradient.cpp) read of the lattice alike: where a node sits in the flat lists, a
// step's moves by node, the width of the two rows a pass keeps, and the roll-back keeping
// each node's continuation or value for the reverse pass to read back, node for node the
// arithmetic of rolled_back_value.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "pricers/fixedincome/callable/plain_lattice.hpp"

namespace corvane::tree_detail {

// Where node `node` of a step sits in the flat lists, the step starting at `offset` with
// node `first`.
inline std::uint64_t target_position(std::uint64_t offset, std::int64_t first, std::int64_t node) {
  return offset + static_cast<std::uint64_t>(node - first);
}

// A node's moves, by step and node index.
struct StepMoves {
  const Transition<double>* transitions;  // at node index 0
  const double* factor_discounts;         // the same

  StepMoves(const PlainLattice& lattice, std::uint64_t i) {
    const SharedMoves& moves = lattice.moves[lattice.step_moves[i]];
    // Indexed from the step's own first node, which the moves cover.
    const auto first = static_cast<std::uint64_t>(lattice.first_node[i] - moves.first_node);
    transitions = moves.transitions.data() + first;
    factor_discounts = moves.factor_discounts.data() + first;
  }
};

// The most nodes any step holds: the length of each of the two rows a pass keeps.
std::uint64_t widest_step(const PlainLattice& lattice);

// The root value over two rows of `rows`; with `continuations`, every reached node's
// continuation kept there, flat as the lattice's lists (steps 0 .. n - 1).
double rolled_back_root(const PlainLattice& lattice, const PlainLatticeFit& fit, std::span<const double> cash,
                        std::span<const std::optional<double>> call_prices, double spread, std::vector<double>& rows,
                        std::vector<double>* continuations);

// Every node's value, flat as the lattice's lists; an unreached node's is zero.
void roll_back_into(const PlainLattice& lattice, const PlainLatticeFit& fit, std::span<const double> cash,
                    std::span<const std::optional<double>> call_prices, double spread, std::vector<double>& values);

}  // namespace corvane::tree_detail
