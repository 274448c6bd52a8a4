// BootstrapObjective: the system one yield curve is solved from. The unknowns are the
// curve's discount factors at its instruments' pillar dates; the residuals are the
// instruments' repricing errors on a trial curve made from them, alongside the curves
// solved before. The Jacobian is a two-sided finite difference.
//
// Not for use from two threads at once: the first Jacobian learns, once for all, which
// nodes of the trial curve each residual reads, and reduces the OIS coupons to the
// discount factors they read, which later Jacobians and residuals reprice directly; the
// last residuals are kept for the solver's next evaluation at the same point.
//
//   const BootstrapObjective objective(sofr, solved, policy, fx, &fixings);
//   const auto solution = VectorNewton(objective).solve(std::vector<double>(objective.size(), 0.99));
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "math/solvers/solver_traits.hpp"
#include "rates/bootstrapping/bootstrapped_curve.hpp"
#include "rates/bootstrapping/reduced_residual_terms.hpp"

namespace corvane {

class FixingStore;
class FxStore;
class ResolvedCurveConfiguration;
struct BootstrapDiscountPolicy;
struct CalibrationInstrument;

using SolvedCurves = std::unordered_map<MarketIndex, BootstrappedCurve>;

class BootstrapObjective final : public JacobianFunc {
 public:
  // Everything is borrowed and must outlive the objective; `fixings` may be null. The
  // configuration must be resolved (ValueNotSet "Curve {} configuration not resolved",
  // then "Calibration instruments of curve {} not constructed." otherwise).
  BootstrapObjective(const ResolvedCurveConfiguration& configuration, const SolvedCurves& solved,
                     const BootstrapDiscountPolicy& policy, const FxStore& fx, const FixingStore* fixings);
  // A temporary policy or FX store would be gone before the first residual.
  BootstrapObjective(const ResolvedCurveConfiguration&, const SolvedCurves&, BootstrapDiscountPolicy&&, const FxStore&,
                     const FixingStore*) = delete;
  BootstrapObjective(const ResolvedCurveConfiguration&, const SolvedCurves&, const BootstrapDiscountPolicy&, FxStore&&,
                     const FixingStore*) = delete;

  // The number of unknowns: one per calibration instrument.
  std::size_t size() const noexcept { return instruments_.size(); }
  const std::vector<double>& pillar_times() const noexcept { return pillar_times_; }
  std::span<const CalibrationInstrument> instruments() const noexcept { return instruments_; }
  const MarketIndex& market_index() const noexcept { return market_index_; }
  Date reference_date() const noexcept { return reference_date_; }
  const SolvedCurves& solved() const noexcept { return solved_; }

  // Discount factors 1 then the candidate at the pillar times.
  BootstrappedCurve trial_curve(std::span<const double> candidate) const;

  // One residual per instrument on the trial curve of `x`; an instrument's failure comes
  // back in the context "pricing calibration instrument '{id}'".
  std::vector<double> call(std::span<const double> x) const override;
  // The FX pairs the residuals read at `x`, in the order read (a pair may repeat). Every
  // FX rate reaches the residuals through these reads alone, so a move of the FX store
  // that leaves all of them unchanged leaves the residuals unchanged.
  std::vector<std::pair<Currency, Currency>> fx_pairs_read(std::span<const double> x) const;
  // The same with `replacement` standing in for the solved curve of its index: how the
  // residuals move when an earlier curve moves while this curve stays at `x`.
  std::vector<double> residuals_with(std::span<const double> x, const BootstrappedCurve& replacement) const;
  // Row i, column j: dR_i/dx_j by a central difference whose step is 1e-6 of a factor near
  // 1 and a quarter of a small one, the lower point never below 1e-8. On linear and
  // log-linear curves a column reprices only the cash flows of swaps (the whole residual of
  // other instruments) that read the moved node: equal to the difference of the full
  // residuals up to rounding.
  Matrix jacobian(std::span<const double> x) const override;

  // dR_j/dq_j of every instrument on the trial curve of `x`, in order.
  std::vector<double> quote_sensitivities(std::span<const double> x) const;

 private:
  // A part of a residual that reads a node: one term of a swap, or a whole residual.
  struct NodeReader {
    std::size_t row;
    std::size_t term;  // kWholeResidual for an instrument without terms
  };
  static constexpr std::size_t kWholeResidual = static_cast<std::size_t>(-1);

  std::vector<double> residuals_on(const BootstrappedCurve& trial, const BootstrappedCurve* replacement) const;
  // The residuals on `trial` (checked nodes), the swaps reduced whole priced from their
  // reduced terms: once the first Jacobian has reduced them, every later evaluation.
  std::vector<double> reduced_residuals(const BootstrappedCurve& trial) const;
  // The readers of every node, ascending by row then term, learnt at `x` (the dates read
  // do not depend on the factors), and the swap terms reduced on the way; `memo` records
  // the factors of `x`.
  const std::vector<std::vector<NodeReader>>& node_readers(std::span<const double> x, DiscountFactorMemo& memo) const;
  // The residual of the row of column[k] from its readers in the column, on the nodes
  // reduced_ holds, with k moved past them; false, k unchanged, where a reader is not
  // reduced or its projection fails a check.
  bool reduced_row(const std::vector<NodeReader>& column, std::size_t& k, std::vector<double>& residuals) const;
  void remember(std::span<const double> x, const std::vector<double>& residuals) const;
  void forget_residuals() const noexcept { last_point_.clear(); }
  // Linear and log-linear curves: each column from the parts that read its node.
  Matrix local_jacobian(std::span<const double> x) const;
  // Every row that reads the moved node repriced whole (all rows on a spline).
  Matrix row_jacobian(std::span<const double> x) const;
  // residuals[i] for each i of `rows` on the trial curve of `x`, whose factors `memo`
  // answers and records; with `nodes_read` set, (*nodes_read)[i] marks the trial curve's
  // nodes instrument i reads.
  void residual_rows(std::span<const double> x, std::span<const std::size_t> rows, DiscountFactorMemo& memo,
                     std::vector<std::vector<std::uint8_t>>* nodes_read, std::vector<double>& residuals) const;

  std::span<const CalibrationInstrument> instruments_;
  std::vector<double> pillar_times_;
  MarketIndex market_index_;
  Date reference_date_;
  Interpolator interpolator_;
  DayCounter day_counter_;
  const SolvedCurves& solved_;
  const BootstrapDiscountPolicy& policy_;
  const FxStore& fx_;
  const FixingStore* fixings_;
  mutable std::optional<std::vector<std::vector<NodeReader>>> node_readers_;
  mutable std::optional<ReducedResidualTerms> reduced_;
  // The last residuals `call` returned, and their point: a line search's accepted point is
  // where the solver evaluates next. Dropped when a Jacobian prices coupons on moved
  // curves, since a full evaluation also leaves each floating coupon's rate set at `x`.
  mutable std::vector<double> last_point_;
  mutable std::vector<double> last_residuals_;
};

}  // namespace corvane
