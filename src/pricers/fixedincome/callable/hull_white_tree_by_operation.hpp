// The Hull-White lattice written once over both number types, every operation one of the
// number type (over Dual, a tape node): the reference the plain lattice (plain_lattice.hpp)
// equals bit for bit and the reverse pass (lattice_gradient.hpp) is checked against, and the
// path for inputs with forward directions, which need every operation on the numbers.
// It holds the transitions, their fit to a discount curve (one drift per step, so that the
// state prices reprice the curve's discount factor at every grid time) and the backward
// induction of a callable bond's cash and call prices.
//
//   const HullWhiteTransitions<double> lattice = lattice_transitions<double>(variances, 0.03, dt, kMaxTreeNodes);
//   const double value = lattice_value(lattice, discount_factors, grid, spread);
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "ad/dual.hpp"
#include "pricers/fixedincome/callable/bond_event_grid.hpp"
#include "pricers/fixedincome/callable/hull_white_tree.hpp"

namespace corvane {

template <Scalar T>
struct HullWhiteTransitions : LatticeSteps<T> {
  std::vector<Transition<T>> transitions;  // one per node of steps 0 .. n - 1
};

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

}  // namespace corvane
