// The recombining trinomial lattice of the Hull-White short-rate factor: its transitions
// (lattice_transitions), its fit to a discount curve (fit_lattice: one drift per step so
// that the state prices reprice the curve's discount factor at every grid time) and the
// backward induction of a callable bond's cash and call prices over it (roll_back). Each
// step's nodes are a contiguous index range held in flat arrays at a per-step offset,
// indexes in 64 bits; the number of nodes is known before anything is allocated.
//
//   const HullWhiteTransitions<double> lattice = lattice_transitions<double>(variances, 0.03, dt, kMaxTreeNodes);
//   const double value = lattice_value(lattice, discount_factors, grid, spread);
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "ad/dual.hpp"
#include "pricers/fixedincome/callable/bond_event_grid.hpp"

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

template <Scalar T>
struct HullWhiteTransitions : LatticeSteps<T> {
  std::vector<Transition<T>> transitions;  // one per node of steps 0 .. n - 1
};

// The number of lattice nodes (all steps, terminal included) the variances would build,
// or none when it exceeds `budget`. Checks the variances as lattice_transitions does.
std::optional<std::uint64_t> tree_node_count(std::span<const double> variances, double alpha, double dt,
                                             std::uint64_t budget);

// The transitions over n = variances.size() steps of length dt. Every variance at most
// 2^-52 gives the single-node lattice. Errors: InvalidValue "Hull-White tree requires
// positive variance on each stochastic interval" when only some are; "Hull-White tree
// variance at step {i} is not finite"; "Hull-White lattice produced a negative transition
// probability"; "Hull-White tree needs more than {budget} lattice nodes".
template <Scalar T>
HullWhiteTransitions<T> lattice_transitions(std::span<const T> variances, double alpha, double dt,
                                            std::uint64_t budget);

// The same into `lattice`, every member of which is set anew: a valuation that builds
// lattice after lattice keeps the storage of the last rather than allocating afresh.
template <Scalar T>
void lattice_transitions_into(std::span<const T> variances, double alpha, double dt, std::uint64_t budget,
                              HullWhiteTransitions<T>& lattice);

// The curve fit: the drift of each step and, for every node, its state price (steps 0 .. n)
// and its spread-free one-step discount factor exp(-(j dx_i + drift_i) dt) (steps 0 .. n - 1).
template <Scalar T>
struct LatticeFit {
  std::vector<T> drifts;
  std::vector<T> sums;  // A_i: the state prices of step i discounted at the factor alone
  std::vector<T> state_prices;
  std::vector<T> node_discounts;
};

// `discount_factors`[i] is the curve's discount factor at time (i + 1) dt. InvalidValue
// "Bond lattice requires positive discount factors".
template <Scalar T>
LatticeFit<T> fit_lattice(const HullWhiteTransitions<T>& lattice, std::span<const T> discount_factors);

// The same into `fit`, every member of which is set anew, reusing its storage.
template <Scalar T>
void fit_lattice_into(const HullWhiteTransitions<T>& lattice, std::span<const T> discount_factors,
                      LatticeFit<T>& fit);

// Every node's value, flat as the lattice's lists, from the last step back to the root:
// the continuation discounted at the node's rate plus `spread`, capped at the step's call
// price before the step's own cash is added; no call at the last step.
template <Scalar T>
std::vector<T> roll_back(const HullWhiteTransitions<T>& lattice, const LatticeFit<T>& fit, std::span<const T> cash,
                         std::span<const std::optional<double>> call_prices, const T& spread);

// The same into `values`, whose storage is reused: a spread search rolls back many times,
// and fresh pages for every roll-back would cost more than the roll-back itself.
template <Scalar T>
void roll_back_into(const HullWhiteTransitions<T>& lattice, const LatticeFit<T>& fit, std::span<const T> cash,
                    std::span<const std::optional<double>> call_prices, const T& spread, std::vector<T>& values);
extern template void roll_back_into(const HullWhiteTransitions<double>&, const LatticeFit<double>&,
                                    std::span<const double>, std::span<const std::optional<double>>, const double&,
                                    std::vector<double>&);

// The bond's value at the root: the fit and the roll-back in one.
template <Scalar T>
T lattice_value(const HullWhiteTransitions<T>& lattice, std::span<const T> discount_factors,
                const BondEventGrid<T>& grid, const T& spread);

extern template HullWhiteTransitions<double> lattice_transitions(std::span<const double>, double, double,
                                                                 std::uint64_t);
extern template HullWhiteTransitions<Dual> lattice_transitions(std::span<const Dual>, double, double, std::uint64_t);
extern template LatticeFit<double> fit_lattice(const HullWhiteTransitions<double>&, std::span<const double>);
extern template LatticeFit<Dual> fit_lattice(const HullWhiteTransitions<Dual>&, std::span<const Dual>);
extern template void lattice_transitions_into(std::span<const double>, double, double, std::uint64_t,
                                              HullWhiteTransitions<double>&);
extern template void fit_lattice_into(const HullWhiteTransitions<double>&, std::span<const double>,
                                      LatticeFit<double>&);
extern template std::vector<double> roll_back(const HullWhiteTransitions<double>&, const LatticeFit<double>&,
                                              std::span<const double>, std::span<const std::optional<double>>,
                                              const double&);
extern template std::vector<Dual> roll_back(const HullWhiteTransitions<Dual>&, const LatticeFit<Dual>&,
                                            std::span<const Dual>, std::span<const std::optional<double>>,
                                            const Dual&);
extern template double lattice_value(const HullWhiteTransitions<double>&, std::span<const double>,
                                     const BondEventGrid<double>&, const double&);
extern template Dual lattice_value(const HullWhiteTransitions<Dual>&, std::span<const Dual>,
                                   const BondEventGrid<Dual>&, const Dual&);

// The lattice of plain numbers a valuation keeps and rolls back over: the same nodes,
// moves and discounts as HullWhiteTransitions<double> and LatticeFit<double>, bit for bit,
// stored by what they depend on. A node's move and its factor discount exp(-j dx_i dt)
// depend only on j and on its step's spacings and variance; on a grid of equal steps the
// variances take only a handful of distinct values (they differ in the last bits from the
// rounding of the step times), so each set of moves is held once for all the steps that
// share it, indexed by j, and a roll-back streams no per-node moves or discounts. A node
// keeps only whether it is reached and, in the fit, its state price.
// What the reverse pass reads of a move: the offset of its mean from its middle target,
// its probabilities before the floor at zero and the normalisation, and their floored sum.
struct MoveShape {
  double offset = 0.0;
  std::array<double, 3> raw{};
  double sum = 0.0;
};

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

// The derivatives of a plain lattice value with respect to its inputs, by one reverse
// pass over the plain lattice: the AD valuation records these as a handful of tape nodes
// instead of a dozen per lattice node. A discount factor's derivative is taken through the
// drifts of its own step and the next alone, the fit's dependence on it in closed form;
// only the variances' derivatives run back over the fit.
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
