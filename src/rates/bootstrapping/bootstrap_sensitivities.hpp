// Bootstrap sensitivities: how a solved curve's discount factors move with every quote it
// depends on. By the implicit-function theorem, at the root R(x*, q, y) = 0 the factors
// move as dx*/dq = -J^-1 dR/dq with its own quotes and dx*/dy = -J^-1 dR/dy with the
// factors y of earlier curves, which are chained with those curves' own sensitivities,
// and dx*/dS = -J^-1 dR/dS with the FX spots S its residuals read (an FX forward's spot,
// a cross-currency swap's conversion and notional). The result is the solved curve with
// its AD inputs, labels, matrix and AD factors.
//
//   BootstrappedCurve sofr = solved_curve_with_sensitivities(objective, x, jacobian, labels, {}, fx);
#pragma once

#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "math/solvers/solver_traits.hpp"
#include "rates/bootstrapping/bootstrapped_curve.hpp"

namespace corvane {

class BootstrapObjective;
class FxStore;

// The FX spots a curve was solved with, and its residuals at the solution when another
// FX store stands in for them. Instruments built from a spot (the domestic notional of a
// cross-currency swap) are to be rebuilt from the moved spot, as a fresh bootstrap would.
// `pairs_read` holds every pair through which an FX rate reaches those residuals (the
// residuals' own reads and the spot instruments are built from): a moved store that
// gives each of them the same rate, or the same refusal, leaves the residuals exactly as
// they were, so they are not computed again.
struct FxDependence {
  const FxStore& fx;
  std::function<std::vector<double>(const FxStore& moved)> residuals_on;
  std::vector<std::pair<Currency, Currency>> pairs_read;
};

// The residuals of the objective's instruments at `solution` with factor `pillar` (1 or
// more) of the earlier curve moved by `bump`, floored at 1e-10; the earlier curve is not
// solved again. `applied_bump` is the move actually made.
struct BumpedResiduals {
  std::vector<double> residuals;
  double applied_bump = 0.0;
};
BumpedResiduals bumped_residual(const BootstrapObjective& objective, const BootstrappedCurve& earlier,
                                std::size_t pillar, std::span<const double> solution, double bump);

// The solved curve of `objective` at `solution`, with `jacobian` the Jacobian there.
// Inputs and matrix columns: the curve's own quotes (labelled `own_labels`), then the
// pillar values of each curve of `earlier` whose factors move this curve's residuals, in
// the order given (the dependency order, so every run lists them alike), then each stored
// FX pair of `fx` whose rate moves the residuals, ascending by its pillar label ("EUR/USD"),
// which is the FX store's own label so that a price's FX sensitivity gathers the curve's share
// too. A quote or rate reached through two curves is listed twice under one label; its
// sensitivity is the sum.
// CvError::Solver "Singular Jacobian" when J cannot be inverted: zero sensitivities would
// pass for a curve that does not move with its quotes.
BootstrappedCurve solved_curve_with_sensitivities(const BootstrapObjective& objective, std::span<const double> solution,
                                                  const Matrix& jacobian, std::vector<std::string> own_labels,
                                                  std::span<const MarketIndex> earlier, const FxDependence& fx);

}  // namespace corvane
