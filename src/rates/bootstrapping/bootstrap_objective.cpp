#include "rates/bootstrapping/bootstrap_objective.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "quotes/calibration_instrument.hpp"
#include "rates/bootstrapping/bootstrap_residuals.hpp"
#include "rates/bootstrapping/bootstrap_step.hpp"
#include "rates/bootstrapping/resolved_curve_configuration.hpp"
#include "utils/cv_error.hpp"
#include "utils/internal_fault.hpp"

namespace corvane {
namespace {

const std::vector<CalibrationInstrument>& resolved_instruments(const ResolvedCurveConfiguration& configuration) {
  (void)configuration.reference_date();  // the reference date is checked first
  const auto* instruments = configuration.instruments();
  if (instruments == nullptr) {
    throw CvError::value_not_set("Calibration instruments of curve " + configuration.market_index().to_string() +
                                 " not constructed.");
  }
  return *instruments;
}

double residual_terms_in_context(const BootstrapStep& step, const CalibrationInstrument& instrument,
                                 std::span<const std::size_t> terms) {
  try {
    return residual_terms(step, instrument, terms);
  } catch (const CvError& e) {
    throw CvError::context("pricing calibration instrument '" + instrument.pillar_label() + "'", e);
  }
}

std::optional<ReducedResidualTerm> reduce_residual_term_in_context(const BootstrapStep& step,
                                                                   const CalibrationInstrument& instrument,
                                                                   std::size_t term) {
  try {
    return reduce_residual_term(step, instrument, term);
  } catch (const CvError& e) {
    throw CvError::context("pricing calibration instrument '" + instrument.pillar_label() + "'", e);
  }
}

}  // namespace

BootstrapObjective::BootstrapObjective(const ResolvedCurveConfiguration& configuration, const SolvedCurves& solved,
                                       const BootstrapDiscountPolicy& policy, const FxStore& fx,
                                       const FixingStore* fixings)
    : instruments_(resolved_instruments(configuration)),
      market_index_(configuration.market_index()),
      reference_date_(configuration.reference_date()),
      interpolator_(configuration.configuration().interpolator),
      day_counter_(configuration.configuration().day_counter),
      solved_(solved),
      policy_(policy),
      fx_(fx),
      fixings_(fixings) {
  pillar_times_.reserve(instruments_.size() + 1);
  pillar_times_.push_back(0.0);
  for (const CalibrationInstrument& instrument : instruments_) {
    pillar_times_.push_back(day_counter_.year_fraction(reference_date_, instrument.pillar));
  }
}

BootstrappedCurve BootstrapObjective::trial_curve(std::span<const double> candidate) const {
  return make_trial_curve(pillar_times_, candidate, market_index_, reference_date_, interpolator_, day_counter_);
}

std::vector<double> BootstrapObjective::residuals_on(const BootstrappedCurve& trial,
                                                     const BootstrappedCurve* replacement) const {
  CurveRefs refs = curve_refs(solved_, trial);
  if (replacement != nullptr) {
    if (replacement->market_index == market_index_) {
      throw InternalFault("a bumped curve may not stand in for the curve being solved");
    }
    refs.insert_or_assign(replacement->market_index, replacement);
  }
  const BootstrapStep step(std::move(refs), policy_, fx_, fixings_, reference_date_);
  return calibration_residuals(step, instruments_);
}

std::vector<double> BootstrapObjective::call(std::span<const double> x) const {
  // Compared bit for bit: only the very same point gives the very same residuals.
  if (!last_point_.empty() && last_point_.size() == x.size() &&
      std::memcmp(last_point_.data(), x.data(), x.size_bytes()) == 0) {
    return last_residuals_;
  }
  forget_residuals();
  DiscountFactorMemo memo;
  BootstrappedCurve trial = trial_curve(x);
  trial.memo = &memo;
  std::vector<double> residuals =
      reduced_ && trial.nodes_checked ? reduced_residuals(trial) : residuals_on(trial, nullptr);
  remember(x, residuals);
  return residuals;
}

std::vector<double> BootstrapObjective::reduced_residuals(const BootstrappedCurve& trial) const {
  reduced_->set_nodes(trial.discount_factors);
  std::vector<double> residuals(instruments_.size(), 0.0);
  // The instruments not reduced whole are priced on the trial curve, in order.
  std::optional<BootstrapStep> step;
  for (std::size_t i = 0; i < instruments_.size(); ++i) {
    if (const std::optional<double> residual = reduced_->residual(i, residual_term_count(instruments_[i]))) {
      residuals[i] = *residual;
      continue;
    }
    if (!step) step.emplace(curve_refs(solved_, trial), policy_, fx_, fixings_, reference_date_);
    residuals[i] = calibration_residual_in_context(*step, instruments_[i]);
  }
  return residuals;
}

void BootstrapObjective::remember(std::span<const double> x, const std::vector<double>& residuals) const {
  last_point_.assign(x.begin(), x.end());
  last_residuals_ = residuals;
}

std::vector<std::pair<Currency, Currency>> BootstrapObjective::fx_pairs_read(std::span<const double> x) const {
  // Only FX forwards and cross-currency swaps convert through a spot: without them there is
  // nothing to record, and the residuals need not be evaluated again.
  if (std::none_of(instruments_.begin(), instruments_.end(), reads_fx_spot)) return {};
  forget_residuals();
  DiscountFactorMemo memo;
  BootstrappedCurve trial = trial_curve(x);
  trial.memo = &memo;
  BootstrapStep step(curve_refs(solved_, trial), policy_, fx_, fixings_, reference_date_);
  std::vector<std::pair<Currency, Currency>> reads;
  step.record_fx_reads(&reads);
  (void)calibration_residuals(step, instruments_);
  return reads;
}

std::vector<double> BootstrapObjective::residuals_with(std::span<const double> x,
                                                       const BootstrappedCurve& replacement) const {
  forget_residuals();
  DiscountFactorMemo memo;
  BootstrappedCurve trial = trial_curve(x);
  trial.memo = &memo;
  return residuals_on(trial, &replacement);
}

void BootstrapObjective::residual_rows(std::span<const double> x, std::span<const std::size_t> rows,
                                       DiscountFactorMemo& memo,
                                       std::vector<std::vector<std::uint8_t>>* nodes_read,
                                       std::vector<double>& residuals) const {
  BootstrappedCurve trial = trial_curve(x);
  trial.memo = &memo;
  const BootstrapStep step(curve_refs(solved_, trial), policy_, fx_, fixings_, reference_date_);
  for (const std::size_t i : rows) {
    trial.nodes_read = nodes_read == nullptr ? nullptr : &(*nodes_read)[i];
    residuals[i] = calibration_residual_in_context(step, instruments_[i]);
  }
}

Matrix BootstrapObjective::jacobian(std::span<const double> x) const {
  // Linear and log-linear curves read only the two nodes around a time; a spline moves
  // everywhere.
  const bool local = interpolator_ != Interpolator::CubicSpline && pillar_times_.size() == x.size() + 1;
  return local ? local_jacobian(x) : row_jacobian(x);
}

const std::vector<std::vector<BootstrapObjective::NodeReader>>& BootstrapObjective::node_readers(
    std::span<const double> x, DiscountFactorMemo& memo) const {
  if (node_readers_) return *node_readers_;
  const std::size_t nodes = pillar_times_.size();
  std::size_t term_count = 0;
  for (const CalibrationInstrument& instrument : instruments_) term_count += residual_term_count(instrument);
  std::vector<std::vector<NodeReader>> readers(nodes);
  // A term reads about four nodes (a coupon's start, end and payment dates).
  for (std::vector<NodeReader>& node : readers) node.reserve(4 * (term_count + instruments_.size()) / nodes + 1);
  std::vector<std::uint8_t> read(nodes, 0);
  BootstrappedCurve trial = trial_curve(x);
  trial.memo = &memo;
  trial.nodes_read = &read;
  const BootstrapStep step(curve_refs(solved_, trial), policy_, fx_, fixings_, reference_date_);
  forget_residuals();
  // A curve without instruments has one node and nothing to reduce.
  std::optional<ReducedResidualTerms> reduced;
  if (nodes > 1) reduced.emplace(trial, term_count);
  const auto record = [&](std::size_t row, std::size_t term) {
    for (std::size_t node = 0; node < nodes; ++node) {
      if (read[node] != 0) readers[node].push_back({row, term});
    }
    std::fill(read.begin(), read.end(), std::uint8_t{0});
  };
  for (std::size_t i = 0; i < instruments_.size(); ++i) {
    const CalibrationInstrument& instrument = instruments_[i];
    const std::size_t terms = residual_term_count(instrument);
    if (terms == 0) {
      (void)calibration_residual_in_context(step, instrument);
      record(i, kWholeResidual);
      continue;
    }
    for (std::size_t t = 0; t < terms; ++t) {
      // A reduced term reads the trial curve at its dates and nowhere else: its nodes are
      // known without pricing it.
      const std::optional<ReducedResidualTerm> term =
          reduced ? reduce_residual_term_in_context(step, instrument, t) : std::nullopt;
      if (term) {
        reduced->add(i, t, *term, trial);
        reduced->mark_nodes_read(i, t, read);
      } else {
        (void)residual_terms_in_context(step, instrument, std::span<const std::size_t>(&t, 1));
      }
      record(i, t);
    }
  }
  reduced_ = std::move(reduced);
  node_readers_ = std::move(readers);
  return *node_readers_;
}

bool BootstrapObjective::reduced_row(const std::vector<NodeReader>& column, std::size_t& k,
                                     std::vector<double>& residuals) const {
  const std::size_t row = column[k].row;
  // Summed in term order from 0, as residual_terms sums them.
  double sum = 0.0;
  std::size_t end = k;
  for (; end < column.size() && column[end].row == row; ++end) {
    const std::size_t term = column[end].term;
    double value = 0.0;
    if (term == kWholeResidual || !reduced_->value(row, term, value)) return false;
    sum += value;
  }
  residuals[row] = sum;
  k = end;
  return true;
}

Matrix BootstrapObjective::local_jacobian(std::span<const double> x) const {
  const std::size_t n = x.size();
  Matrix jacobian(n, std::vector<double>(n, 0.0));
  // One memo serves every column: the factors that do not read the moved node are those
  // of x itself.
  DiscountFactorMemo memo;
  const std::vector<std::vector<NodeReader>>& readers = node_readers(x, memo);
  // The reduced terms reprice on x's nodes with one node moved; the rest go through the
  // instrument on a trial curve, built for a column only when one of them reads it.
  const BootstrappedCurve at_x = trial_curve(x);
  const bool reducible = reduced_.has_value() && at_x.nodes_checked;
  if (reducible) reduced_->set_nodes(at_x.discount_factors);
  std::vector<double> moved(x.begin(), x.end());
  std::vector<double> r_up(n, 0.0);
  std::vector<double> r_down(n, 0.0);
  std::vector<std::size_t> terms;
  std::optional<BootstrappedCurve> trial;
  std::optional<BootstrapStep> step;
  // The readers of `node` on the trial curve of `moved`, each row's terms summed at once.
  const auto read_column = [&](std::size_t node, std::vector<double>& residuals) {
    if (reducible) reduced_->move_node(node, moved[node - 1]);
    memo.set_moved_node(node);
    step.reset();
    trial.reset();
    const std::vector<NodeReader>& column = readers[node];
    for (std::size_t k = 0; k < column.size();) {
      if (reducible && reduced_row(column, k, residuals)) continue;
      if (!step) {
        // Pricing through the coupons sets their rates at the moved point.
        forget_residuals();
        trial.emplace(trial_curve(moved));
        trial->memo = &memo;
        step.emplace(curve_refs(solved_, *trial), policy_, fx_, fixings_, reference_date_);
      }
      const std::size_t row = column[k].row;
      if (column[k].term == kWholeResidual) {
        residuals[row] = calibration_residual_in_context(*step, instruments_[row]);
        ++k;
        continue;
      }
      terms.clear();
      for (; k < column.size() && column[k].row == row; ++k) terms.push_back(column[k].term);
      residuals[row] = residual_terms_in_context(*step, instruments_[row], terms);
    }
    if (reducible) reduced_->restore_node(node);
  };
  for (std::size_t j = 0; j < n; ++j) {
    const double h = std::min(std::max(std::max(std::fabs(x[j]), 1.0) * 1e-6, 1e-8), std::max(0.25 * x[j], 1e-8));
    const double up = x[j] + h;
    const double down = std::max(x[j] - h, 1e-8);
    moved[j] = up;
    read_column(j + 1, r_up);
    moved[j] = down;
    read_column(j + 1, r_down);
    moved[j] = x[j];
    const double width = up - down;
    for (const NodeReader& reader : readers[j + 1]) {
      jacobian[reader.row][j] = (r_up[reader.row] - r_down[reader.row]) / width;
    }
  }
  return jacobian;
}

Matrix BootstrapObjective::row_jacobian(std::span<const double> x) const {
  const std::size_t n = x.size();
  Matrix jacobian(n, std::vector<double>(n, 0.0));
  std::vector<double> up(x.begin(), x.end());
  std::vector<double> down(x.begin(), x.end());
  std::vector<double> r_up(n, 0.0);
  std::vector<double> r_down(n, 0.0);
  // Linear and log-linear curves read only the two nodes around a time, so moving the
  // factor at pillar j + 1 leaves bit for bit the residual of every instrument that reads
  // neither segment next to that pillar: its entry is exactly the 0 a full evaluation
  // would give, and it is not priced. A 30-year swap with yearly coupons reads no monthly
  // pillar before its first coupon. The nodes each instrument reads are learnt in the
  // first column, which prices them all; the dates an instrument reads do not depend on
  // the factors. A spline moves everywhere.
  const bool local = interpolator_ != Interpolator::CubicSpline && pillar_times_.size() == n + 1;
  std::vector<std::vector<std::uint8_t>> nodes_read(n, std::vector<std::uint8_t>(n + 1, 0));
  std::vector<std::size_t> rows;
  rows.reserve(n);
  // On such curves one memo serves all columns: the factors of column j that do not read
  // its node j + 1 are those of x itself.
  DiscountFactorMemo shared_memo;
  for (std::size_t j = 0; j < n; ++j) {
    const double h = std::min(std::max(std::max(std::fabs(x[j]), 1.0) * 1e-6, 1e-8), std::max(0.25 * x[j], 1e-8));
    up[j] = x[j] + h;
    down[j] = std::max(x[j] - h, 1e-8);
    rows.clear();
    for (std::size_t i = 0; i < n; ++i) {
      if (j == 0 || !local || nodes_read[i][j + 1] != 0) rows.push_back(i);
    }
    auto* probe = j == 0 && local ? &nodes_read : nullptr;
    if (local) {
      shared_memo.set_moved_node(j + 1);
      residual_rows(up, rows, shared_memo, probe, r_up);
      shared_memo.set_moved_node(j + 1);
      residual_rows(down, rows, shared_memo, probe, r_down);
    } else {
      DiscountFactorMemo up_memo;
      residual_rows(up, rows, up_memo, probe, r_up);
      DiscountFactorMemo down_memo;
      residual_rows(down, rows, down_memo, probe, r_down);
    }
    const double width = up[j] - down[j];
    for (const std::size_t i : rows) jacobian[i][j] = (r_up[i] - r_down[i]) / width;
    up[j] = x[j];
    down[j] = x[j];
  }
  return jacobian;
}

std::vector<double> BootstrapObjective::quote_sensitivities(std::span<const double> x) const {
  // The swaps' fixed legs pay on largely the same dates.
  DiscountFactorMemo memo;
  BootstrappedCurve trial = trial_curve(x);
  trial.memo = &memo;
  const BootstrapStep step(curve_refs(solved_, trial), policy_, fx_, fixings_, reference_date_);
  std::vector<double> sensitivities;
  sensitivities.reserve(instruments_.size());
  for (const CalibrationInstrument& instrument : instruments_) {
    sensitivities.push_back(quote_sensitivity(step, instrument));
  }
  return sensitivities;
}

}  // namespace corvane
