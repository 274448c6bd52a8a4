#include "rates/bootstrapping/bootstrap_sensitivities.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>

#include "ad/recorded_gradient.hpp"
#include "math/linalg/lu_solve.hpp"
#include "quotes/calibration_instrument.hpp"
#include "quotes/fx_store.hpp"
#include "rates/bootstrapping/bootstrap_objective.hpp"
#include "utils/cv_error.hpp"
#include "utils/internal_fault.hpp"

namespace corvane {
namespace {

// Sensitivities this small are rounding noise of the finite differences.
constexpr double kNegligible = 1e-16;

// -J^-1 b for every right-hand side b, as the columns of an n-row matrix.
Matrix negated_solutions(const Matrix& jacobian, const Matrix& right_hand_sides, std::size_t n) {
  const std::optional<Matrix> solutions = lu_solve_columns(jacobian, right_hand_sides);
  if (!solutions) throw CvError::solver("Singular Jacobian");
  Matrix columns(n, std::vector<double>(right_hand_sides.size(), 0.0));
  for (std::size_t c = 0; c < solutions->size(); ++c) {
    for (std::size_t i = 0; i < n; ++i) {
      const double v = (*solutions)[c][i];
      if (std::fabs(v) > kNegligible) columns[i][c] = -v;
    }
  }
  return columns;
}

// The plain part of an earlier curve, enough to price against: its outputs are not read.
BootstrappedCurve pricing_copy(const BootstrappedCurve& curve) {
  return make_trial_curve(curve.times, std::span<const double>(curve.discount_factors).subspan(1), curve.market_index,
                          curve.reference_date, curve.interpolator, curve.day_counter);
}

// One earlier curve that moves this curve's residuals.
struct CrossCurveDependency {
  Matrix factor_sensitivities;  // n x m: dx*_i / dy_k
  const BootstrappedCurve* curve;
};

// dR/dy by central differences over each factor of the earlier curve after the first;
// none when no entry of -J^-1 dR/dy survives the noise floor.
std::optional<CrossCurveDependency> cross_dependency(const BootstrapObjective& objective,
                                                     std::span<const double> solution, const Matrix& jacobian,
                                                     const BootstrappedCurve& earlier) {
  const std::size_t n = solution.size();
  const std::size_t m = earlier.discount_factors.empty() ? 0 : earlier.discount_factors.size() - 1;
  Matrix residual_columns;  // one column of dR/dy per earlier factor
  residual_columns.reserve(m);
  for (std::size_t k = 1; k <= m; ++k) {
    const double h = std::max(std::fabs(earlier.discount_factors[k]) * 1e-6, 1e-10);
    const BumpedResiduals up = bumped_residual(objective, earlier, k, solution, h);
    const BumpedResiduals down = bumped_residual(objective, earlier, k, solution, -h);
    const double width = up.applied_bump - down.applied_bump;
    std::vector<double> column(n, 0.0);
    for (std::size_t i = 0; i < n; ++i) column[i] = (up.residuals[i] - down.residuals[i]) / width;
    residual_columns.push_back(std::move(column));
  }
  Matrix sensitivities = negated_solutions(jacobian, residual_columns, n);
  const bool moves = std::any_of(sensitivities.begin(), sensitivities.end(), [](const std::vector<double>& row) {
    return std::any_of(row.begin(), row.end(), [](double v) { return v != 0.0; });
  });
  if (!moves) return std::nullopt;
  return CrossCurveDependency{std::move(sensitivities), &earlier};
}

// A stored FX rate whose move moves this curve's residuals, with dx*/dS.
struct FxRateDependency {
  std::string label;
  double rate;
  std::vector<double> factor_sensitivities;  // n entries: dx*_i / dS
};

// The rate `store` gives for the pair, or none where it refuses it.
std::optional<double> rate_or_none(const FxStore& store, const std::pair<Currency, Currency>& pair) {
  const std::optional<Dual> rate = store.find_fx_rate(pair.first, pair.second);
  if (!rate) return std::nullopt;
  return value(*rate);
}

// Whether `moved` answers every pair the residuals read exactly as `fx` does.
bool reads_unchanged(const FxDependence& fx, const FxStore& moved) {
  return std::all_of(fx.pairs_read.begin(), fx.pairs_read.end(), [&](const std::pair<Currency, Currency>& pair) {
    const std::optional<double> before = rate_or_none(fx.fx, pair);
    const std::optional<double> after = rate_or_none(moved, pair);
    // Bitwise, so -0.0 and 0.0 count as a move as they would in the residuals.
    return before.has_value() == after.has_value() &&
           (!before || std::bit_cast<std::uint64_t>(*before) == std::bit_cast<std::uint64_t>(*after));
  });
}

// dR/dS by a central difference over each stored rate, moved by a millionth of itself in
// a copy of the store; the rates a curve never converts through leave every residual
// exactly unchanged and produce no entry, so they are known from the pairs read without
// computing the residuals again (a curve that reads no FX rate copies no store at all).
std::vector<FxRateDependency> fx_dependencies(const FxDependence& fx, std::size_t n, const Matrix& jacobian) {
  std::vector<FxRateDependency> dependencies;
  if (fx.pairs_read.empty()) return dependencies;
  for (const FxRateRecord& record : fx.fx.records()) {
    const double h = record.rate * 1e-6;
    FxStore up = fx.fx;
    up.add_fx_rate(record.base, record.quote, record.rate + h);
    FxStore down = fx.fx;
    down.add_fx_rate(record.base, record.quote, record.rate - h);
    if (reads_unchanged(fx, up) && reads_unchanged(fx, down)) continue;
    const std::vector<double> r_up = fx.residuals_on(up);
    const std::vector<double> r_down = fx.residuals_on(down);
    if (r_up.size() != n || r_down.size() != n) throw InternalFault("one residual per calibration instrument expected");
    std::vector<double> column(n, 0.0);
    bool moves = false;
    for (std::size_t i = 0; i < n; ++i) {
      column[i] = (r_up[i] - r_down[i]) / (2.0 * h);
      moves = moves || column[i] != 0.0;
    }
    if (!moves) continue;
    const Matrix sensitivities = negated_solutions(jacobian, {column}, n);
    std::vector<double> dx_ds(n, 0.0);
    for (std::size_t i = 0; i < n; ++i) dx_ds[i] = sensitivities[i][0];
    if (std::all_of(dx_ds.begin(), dx_ds.end(), [](double v) { return v == 0.0; })) continue;
    dependencies.push_back({fx_pillar_label(record.base, record.quote), record.rate, std::move(dx_ds)});
  }
  return dependencies;
}

// Appends to every row of `extended` the chain dx*_i/dy · dy/d(inputs of the earlier curve).
void append_chained_columns(Matrix& extended, const CrossCurveDependency& dependency) {
  const BootstrappedCurve& earlier = *dependency.curve;
  const std::vector<Dual>& inputs = earlier.get_pillar_values();
  const std::size_t p = inputs.size();
  const std::size_t m = earlier.discount_factors.size() - 1;
  static const std::vector<std::vector<double>> kNoSensitivities;
  const auto& chain = earlier.ift_sensitivities ? *earlier.ift_sensitivities : kNoSensitivities;
  if (earlier.ift_sensitivities && chain.size() != m) {
    throw InternalFault("sensitivity matrix of curve " + earlier.market_index.to_string() + " has " +
                        std::to_string(chain.size()) + " rows for " + std::to_string(m) + " factors");
  }
  for (const auto& row : chain) {
    if (row.size() != p) {
      throw InternalFault("sensitivity matrix of curve " + earlier.market_index.to_string() +
                          " has a row of the wrong length");
    }
  }
  for (std::size_t i = 0; i < extended.size(); ++i) {
    const std::vector<double>& dx_dy = dependency.factor_sensitivities[i];
    std::vector<double>& row = extended[i];
    const std::size_t start = row.size();
    row.resize(start + p, 0.0);
    for (std::size_t k = 0; k < chain.size(); ++k) {
      if (dx_dy[k] == 0.0) continue;
      for (std::size_t c = 0; c < p; ++c) row[start + c] += dx_dy[k] * chain[k][c];
    }
  }
}

}  // namespace

BumpedResiduals bumped_residual(const BootstrapObjective& objective, const BootstrappedCurve& earlier,
                                std::size_t pillar, std::span<const double> solution, double bump) {
  if (pillar == 0 || pillar >= earlier.discount_factors.size()) {
    throw InternalFault("bumped pillar " + std::to_string(pillar) + " outside curve " +
                        earlier.market_index.to_string());
  }
  BootstrappedCurve bumped = pricing_copy(earlier);
  const double before = bumped.discount_factors[pillar];
  bumped.discount_factors[pillar] = std::max(before + bump, 1e-10);
  const double applied = bumped.discount_factors[pillar] - before;
  return {objective.residuals_with(solution, bumped), applied};
}

BootstrappedCurve solved_curve_with_sensitivities(const BootstrapObjective& objective, std::span<const double> solution,
                                                  const Matrix& jacobian, std::vector<std::string> own_labels,
                                                  std::span<const MarketIndex> earlier, const FxDependence& fx) {
  const std::size_t n = solution.size();
  if (own_labels.size() != n) throw InternalFault("one label per calibration instrument expected");

  // Own quotes: dR_j/dq_j is the only entry of its column of dR/dq.
  const std::vector<double> quote_slopes = objective.quote_sensitivities(solution);
  Matrix own_right_hand_sides(n, std::vector<double>(n, 0.0));
  for (std::size_t j = 0; j < n; ++j) own_right_hand_sides[j][j] = quote_slopes[j];
  Matrix extended = negated_solutions(jacobian, own_right_hand_sides, n);

  std::vector<Dual> inputs;
  inputs.reserve(n);
  for (const CalibrationInstrument& instrument : objective.instruments()) inputs.emplace_back(instrument.value);
  std::vector<std::string> labels = std::move(own_labels);

  for (const MarketIndex& index : earlier) {
    const auto it = objective.solved().find(index);
    if (it == objective.solved().end()) throw CvError::not_found("Missing solved curve for " + index.to_string());
    const std::optional<CrossCurveDependency> dependency = cross_dependency(objective, solution, jacobian, it->second);
    if (!dependency) continue;
    append_chained_columns(extended, *dependency);
    for (const Dual& input : it->second.get_pillar_values()) inputs.emplace_back(input.value());
    const auto& earlier_labels = it->second.pillar_labels;
    if (!earlier_labels || earlier_labels->size() != it->second.get_pillar_values().size()) {
      throw InternalFault("curve " + index.to_string() + " has no label for each pillar value");
    }
    labels.insert(labels.end(), earlier_labels->begin(), earlier_labels->end());
  }

  for (FxRateDependency& dependency : fx_dependencies(fx, n, jacobian)) {
    for (std::size_t i = 0; i < n; ++i) extended[i].push_back(dependency.factor_sensitivities[i]);
    inputs.emplace_back(dependency.rate);
    labels.push_back(std::move(dependency.label));
  }

  // A slope or a difference that is not finite would reach every price through the tape.
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t c = 0; c < labels.size(); ++c) {
      if (!std::isfinite(extended[i][c])) {
        throw CvError::solver("Sensitivity of pillar " + std::to_string(i + 1) + " to '" + labels[c] +
                              "' is not finite");
      }
    }
  }

  // Each factor keeps its solved value and gains the first-order dependence E[i][c] on
  // input c, one node per factor.
  std::vector<Dual> output_factors;
  output_factors.reserve(n + 1);
  output_factors.push_back(Dual::constant(1.0));
  RecordedGradient factor;
  for (std::size_t i = 0; i < n; ++i) {
    factor.reset(solution[i]);
    for (std::size_t c = 0; c < inputs.size(); ++c) {
      const double s = extended[i][c];
      if (std::fabs(s) > kNegligible) factor.add(inputs[c], s);
    }
    output_factors.push_back(factor.record());
  }

  BootstrappedCurve solved = objective.trial_curve(solution);
  solved.pillar_values = std::move(inputs);
  solved.output_discount_factors = std::move(output_factors);
  return std::move(solved).with_pillar_labels(std::move(labels)).with_ift_sensitivities(std::move(extended));
}

}  // namespace corvane
