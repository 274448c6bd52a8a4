// The recombining trinomial lattice of the Hull-White short-rate factor as every lattice of
// the tree lays it out: each step's nodes a contiguous index range in flat arrays, indexes
// in 64 bits, the node count known before anything is allocated. On it stand the plain
// lattice (plain_lattice.hpp), its reverse pass (lattice_gradient.hpp) and their reference
// over either number type (hull_white_tree_by_operation.hpp).
//
//   const std::optional<std::uint64_t> nodes = tree_node_count(variances, 0.03, dt, kMaxTreeNodes);
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "ad/scalar.hpp"

namespace corvane {

// The lattice nodes one valuation may build: some 50 bytes each for the transitions, the
// state prices and the node values, so well under half a gigabyte. A 30-year bond at 48
// steps a year and mean reversion 0.03 needs under two million; at zero mean reversion a
// tree widens by two nodes a step, and 2048 steps need 4.2 million.
inline constexpr std::uint64_t kMaxTreeNodes = std::uint64_t{1} << 23;

// The move out of one node j at step i: to middle - 1, middle and middle + 1 at step i + 1
// with the down, middle and up probabilities.
template <Scalar T>
struct Transition {
  std::int64_t middle = 0;
  std::array<T, 3> probabilities{};

  std::array<std::int64_t, 3> targets() const { return {middle - 1, middle, middle + 1}; }
};

// The steps of a lattice: the grid, each step's node range and which nodes are reached,
// shared by the lattice over either number type and by the plain lattice whose moves are
// kept once per shape.
template <Scalar T>
struct LatticeSteps {
  double dt = 0.0;
  double growth = 1.0;                  // exp(-alpha dt): a node's mean decays by it over a step
  bool deterministic = false;           // every variance negligible: one node per step
  std::vector<T> spacings;              // n + 1: the factor spacing at each grid time
  std::vector<std::int64_t> first_node;  // n + 1: the lowest node index of each step
  std::vector<std::uint64_t> offset;     // n + 2: where each step starts in the flat lists
  // One per node of steps 0 .. n: a range may hold nodes nothing reaches when the spacing
  // shrinks more than threefold from one step to the next.
  std::vector<std::uint8_t> reached;

  std::uint64_t steps() const { return first_node.size() - 1; }
  // The moves m of a node that lie within the next step: on the single-node lattice only
  // the middle one, whose neighbours (probability zero) are outside the step, or past the
  // end of the lists at the last step.
  std::uint64_t first_move() const { return deterministic ? 1 : 0; }
  std::uint64_t end_move() const { return deterministic ? 2 : 3; }
  std::uint64_t nodes(std::uint64_t i) const { return offset[i + 1] - offset[i]; }
  std::int64_t node_index(std::uint64_t i, std::uint64_t position) const {
    return first_node[i] + static_cast<std::int64_t>(position - offset[i]);
  }
};

// The number of lattice nodes (all steps, terminal included) the variances would build,
// or none when it exceeds `budget`. Checks the variances as lattice_transitions does.
std::optional<std::uint64_t> tree_node_count(std::span<const double> variances, double alpha, double dt,
                                             std::uint64_t budget);

}  // namespace corvane
