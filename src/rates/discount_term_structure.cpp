#include "rates/discount_term_structure.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <functional>
#include <numeric>
#include <span>

#include "ad/tape.hpp"
#include "math/internal/interpolation_nodes.hpp"
#include "math/interpolation/cubic_spline_weights.hpp"
#include "utils/cv_error.hpp"
#include "utils/json_errors.hpp"

namespace corvane {
namespace {

// Both lists in date order; a stable sort keeps pillars given for one date in input order,
// so the repeated-date message names them as the caller wrote them.
template <Scalar T>
void sort_by_date(std::vector<Date>& dates, std::vector<T>& discount_factors) {
  std::vector<std::size_t> order(dates.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return dates[a] < dates[b]; });
  std::vector<Date> sorted_dates;
  std::vector<T> sorted_factors;
  sorted_dates.reserve(order.size());
  sorted_factors.reserve(order.size());
  for (const std::size_t i : order) {
    sorted_dates.push_back(dates[i]);
    sorted_factors.push_back(std::move(discount_factors[i]));
  }
  dates = std::move(sorted_dates);
  discount_factors = std::move(sorted_factors);
}

}  // namespace

template <Scalar T>
DiscountTermStructure<T>::DiscountTermStructure(std::vector<Date> dates, std::vector<T> discount_factors,
                                                DayCounter day_counter, Interpolator interpolator,
                                                bool enable_extrapolation)
    : day_counter_(day_counter), interpolator_(interpolator), enable_extrapolation_(enable_extrapolation) {
  if (dates.size() != discount_factors.size()) {
    throw CvError::invalid_value("Dates and discount_factors need to have the same size");
  }
  // A single pillar is the reference date alone: every later date would need a segment
  // the curve does not have, so such a curve is refused here rather than at each query.
  if (dates.size() < 2) {
    throw CvError::invalid_value("Discount curve needs at least two pillars, got " + std::to_string(dates.size()));
  }
  sort_by_date(dates, discount_factors);
  if (!(std::fabs(value(discount_factors.front()) - 1.0) <= 1e-12)) {
    throw CvError::invalid_value("First discount factor needs to be 1.0");
  }
  reference_date_ = dates.front();
  times_.reserve(dates.size());
  for (std::size_t i = 0; i < dates.size(); ++i) {
    const double df = value(discount_factors[i]);
    if (!std::isfinite(df) || !(df > 0.0)) {
      throw CvError::invalid_value("Discount factors must be finite and positive, got " + json_float_text(df) +
                                   " at " + dates[i].to_string());
    }
    // Two pillars on one date (or on two dates one year fraction apart under a 30/360
    // count) would leave a segment of zero length for the interpolation to divide by.
    if (i > 0 && dates[i] == dates[i - 1]) {
      throw CvError::invalid_value("Discount curve pillar dates must differ, got " + dates[i].to_string() + " twice");
    }
    const double t = day_counter_.year_fraction(reference_date_, dates[i]);
    if (i > 0 && !(t > times_.back())) {
      throw CvError::invalid_value("Discount curve pillar times must increase strictly, got " + json_float_text(t) +
                                   " at " + dates[i].to_string());
    }
    times_.push_back(t);
  }
  if constexpr (std::is_same_v<T, Dual>) {
    abscissae_.reserve(times_.size());
    for (const double t : times_) abscissae_.push_back(Dual::constant(t));
    plain_factors_.reserve(discount_factors.size());
    for (const Dual& df : discount_factors) plain_factors_.push_back(df.value());
  }
  dates_ = std::move(dates);
  discount_factors_ = std::move(discount_factors);
  const std::vector<double>& plain = plain_factors();
  segment_log_ratios_.reserve(times_.size() - 1);
  segment_lengths_.reserve(times_.size() - 1);
  for (std::size_t i = 0; i + 1 < times_.size(); ++i) {
    segment_log_ratios_.push_back(std::log(plain[i + 1] / plain[i]));
    segment_lengths_.push_back(times_[i + 1] - times_[i]);
  }
}

namespace {

// The errors of the checks below, out of line so the checks inline into every query.
[[noreturn, gnu::noinline, gnu::cold]] void throw_negative_time() {
  throw CvError::invalid_value("Time must be non-negative");
}
[[noreturn, gnu::noinline, gnu::cold]] void throw_unusable_factor(double df, double t) {
  throw CvError::invalid_value("Interpolated discount factor must be finite and positive, got " + json_float_text(df) +
                               " at time " + json_float_text(t));
}

// The checks of a read at t, in the order their errors are reported, around `interpolate`
// (the factor at t, computed only once the time and the point have passed): the factor, or,
// where a check refuses t, its error when `report` is set and none otherwise.
template <class Number, class Interpolate>
std::optional<Number> checked_factor(double t, std::span<const double> times, bool enable_extrapolation, bool report,
                                     Interpolate interpolate) {
  if (t < 0.0) {
    if (report) throw_negative_time();
    return std::nullopt;
  }
  if (const auto fault = interpolation_point_fault(t, times, enable_extrapolation)) {
    if (report) throw_interpolation_point_fault(*fault, t);
    return std::nullopt;
  }
  Number df = interpolate();
  // Extrapolating a straight line (or a spline) in the discount factor far enough crosses
  // zero; a negative discount factor is no price, so it is refused, never a result.
  if (!(value(df) > 0.0) || !std::isfinite(value(df))) {
    if (report) throw_unusable_factor(value(df), t);
    return std::nullopt;
  }
  return df;
}

}  // namespace

template <Scalar T>
const std::vector<double>& DiscountTermStructure<T>::plain_factors() const noexcept {
  if constexpr (std::is_same_v<T, Dual>) {
    return plain_factors_;
  } else {
    return discount_factors_;
  }
}

template <Scalar T>
double DiscountTermStructure<T>::plain_factor_at_time(double t) const {
  return *checked_factor<double>(t, times_, enable_extrapolation_, true,
                                 [&] { return plain_interpolated_unchecked(t); });
}

// Over Dual the log-linear scheme is log_linear_dual_factor, whose value part is this one's
// product in the other order; the linear scheme runs over constants, whose value parts are
// the plain scheme's steps; the cubic spline takes its value from the plain spline already.
template <Scalar T>
double DiscountTermStructure<T>::plain_interpolated_unchecked(double t) const {
  if (interpolator_ == Interpolator::LogLinear) return log_linear_factor(t);
  return interpolate_on_checked_nodes<double>(interpolator_, t, times_, plain_factors(), enable_extrapolation_);
}

// The constructor has checked every node the schemes check (at least two, finite and
// positive factors, strictly increasing finite times) and the nodes never change (putting
// them on the tape keeps their values), so queries skip the node checks. Every caller has
// checked the point (checked_factor), so the log-linear reads below do not check it again.
template <Scalar T>
T DiscountTermStructure<T>::interpolated_unchecked(double t) const {
  if constexpr (std::is_same_v<T, Dual>) {
    if (interpolator_ == Interpolator::LogLinear) return log_linear_dual_factor(t);
    return interpolate_over_checked_times(interpolator_, t, times_, abscissae_, plain_factors_, discount_factors_,
                                          enable_extrapolation_);
  } else {
    return plain_interpolated_unchecked(t);
  }
}

template <Scalar T>
double DiscountTermStructure<T>::log_linear_factor(double t) const {
  const std::span<const double> times(times_);
  const auto [a, b, anchor] = linear_segment(insertion_index(t, times), times.size());
  const double w = (t - times_[anchor]) / segment_lengths_[a];
  return std::exp(segment_log_ratios_[a] * w) * plain_factors()[anchor];
}

template <Scalar T>
Dual DiscountTermStructure<T>::log_linear_dual_factor(double t) const
  requires std::is_same_v<T, Dual>
{
  const std::span<const double> times(times_);
  const auto [a, b, anchor] = linear_segment(insertion_index(t, times), times.size());
  // The scheme's formula with the time and the abscissae as the plain numbers they are:
  // the same values and partials, without four constant leaves in the expression.
  const double w = (t - times_[anchor]) / (times_[b] - times_[a]);
  // The anchor is a or b.
  if (leaves_on_read_) {
    if (leaf_pending_[a] != 0) make_leaf(a);
    if (leaf_pending_[b] != 0) make_leaf(b);
  }
  const std::vector<Dual>& ys = discount_factors_;
  const Dual result = ys[anchor] * exp(log(ys[b] / ys[a]) * w);
  return result;
}

template <Scalar T>
void DiscountTermStructure<T>::make_leaf(std::size_t i) const
  requires std::is_same_v<T, Dual>
{
  Dual& factor = discount_factors_[i];
  const std::size_t position = Tape::size();
  Dual leaf(value(factor));
  if (!leaf.has_node()) return;
  made_leaf_nodes_.emplace_back(position, leaf.node()->serial());
  made_leaves_.push_back(i);
  leaf_pending_[i] = 0;
  factor = leaf;
}

template <Scalar T>
void DiscountTermStructure<T>::make_all_leaves() const
  requires std::is_same_v<T, Dual>
{
  for (std::size_t i = 1; i < discount_factors_.size(); ++i) {
    if (leaf_pending_[i] != 0) make_leaf(i);
  }
}

template <Scalar T>
const std::vector<T>& DiscountTermStructure<T>::discount_factors() const {
  if constexpr (std::is_same_v<T, Dual>) {
    if (leaves_on_read_) make_all_leaves();
  }
  return discount_factors_;
}

template <Scalar T>
T DiscountTermStructure<T>::discount_factor_at_time(double t) const {
  return *checked_factor<T>(t, times_, enable_extrapolation_, true, [&] { return interpolated_unchecked(t); });
}

template <Scalar T>
std::optional<T> DiscountTermStructure<T>::try_discount_factor_at_time(double t) const {
  return checked_factor<T>(t, times_, enable_extrapolation_, false, [&] { return interpolated_unchecked(t); });
}

template <Scalar T>
std::optional<std::vector<std::pair<Date, T>>> DiscountTermStructure<T>::nodes() const {
  const std::vector<T>& factors = discount_factors();
  std::vector<std::pair<Date, T>> out;
  out.reserve(dates_.size());
  for (std::size_t i = 0; i < dates_.size(); ++i) out.emplace_back(dates_[i], factors[i]);
  return out;
}

template <Scalar T>
DiscountTermStructure<T> DiscountTermStructure<T>::with_pillar_values(std::vector<T> values) &&
  requires std::is_same_v<T, Dual>
{
  if (pillar_labels_ && pillar_labels_->size() != values.size()) {
    throw CvError::invalid_value("Pillar values need to have the same size as pillar labels");
  }
  if (values.empty()) throw CvError::invalid_value("Pillar values cannot be empty");
  pillar_values_ = std::move(values);
  quotes_may_be_on_tape_ = true;
  return std::move(*this);
}

template <Scalar T>
DiscountTermStructure<T> DiscountTermStructure<T>::with_pillar_labels(std::vector<std::string> labels) &&
  requires std::is_same_v<T, Dual>
{
  // Sorted here, once: every valuation reports its sensitivities in this order.
  return std::move(*this).with_pillar_labels(LabelTable::make(std::move(labels)));
}

template <Scalar T>
DiscountTermStructure<T> DiscountTermStructure<T>::with_pillar_labels(std::shared_ptr<const LabelTable> labels) &&
  requires std::is_same_v<T, Dual>
{
  const std::size_t exposed = pillar_values_ ? pillar_values_->size() : discount_factors_.size();
  if (!labels || labels->size() != exposed) {
    throw CvError::invalid_value("Pillar labels need to have the same size as the exposed pillar values");
  }
  pillar_labels_ = std::move(labels);
  return std::move(*this);
}

template <Scalar T>
DiscountTermStructure<T> DiscountTermStructure<T>::with_ift_sensitivities(std::vector<std::vector<double>> matrix) &&
  requires std::is_same_v<T, Dual>
{
  if (!pillar_values_) throw CvError::invalid_value("IFT sensitivities need pillar values");
  const std::size_t rows = discount_factors_.size() - 1;
  if (matrix.size() != rows) {
    throw CvError::invalid_value("IFT sensitivities need one row per discount factor after the first (" +
                                 std::to_string(rows) + "), got " + std::to_string(matrix.size()));
  }
  const std::size_t columns = pillar_values_->size();
  for (std::size_t k = 0; k < matrix.size(); ++k) {
    if (matrix[k].size() != columns) {
      throw CvError::invalid_value("IFT sensitivity row " + std::to_string(k) + " needs one entry per pillar value (" +
                                   std::to_string(columns) + "), got " + std::to_string(matrix[k].size()));
    }
    for (const double s : matrix[k]) {
      if (!std::isfinite(s)) {
        throw CvError::invalid_value("IFT sensitivities must be finite, got " + json_float_text(s) + " in row " +
                                     std::to_string(k));
      }
    }
  }
  move_starts_.assign(1, 0);
  move_columns_.clear();
  move_values_.clear();
  for (const std::vector<double>& row : matrix) {
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (!(std::fabs(row[i]) <= 1e-16)) {
        move_columns_.push_back(i);
        move_values_.push_back(row[i]);
      }
    }
    move_starts_.push_back(move_columns_.size());
  }
  ift_sensitivities_ = std::move(matrix);
  return std::move(*this);
}

double DiscountCurvePillars::plain_discount_factor_at_time(double t) const { return curve().plain_factor_at_time(t); }

const DiscountTermStructure<Dual>& DiscountCurvePillars::curve() const {
  return static_cast<const DiscountTermStructure<Dual>&>(*this);
}
DiscountTermStructure<Dual>& DiscountCurvePillars::curve() { return static_cast<DiscountTermStructure<Dual>&>(*this); }

std::optional<std::vector<std::pair<std::string, Dual>>> DiscountCurvePillars::pillars() const {
  const auto& c = curve();
  if (!c.pillar_labels_) return std::nullopt;
  const std::vector<Dual>& values = c.pillar_values_ ? *c.pillar_values_ : c.discount_factors_;
  const std::vector<std::string>& labels = c.pillar_labels_->labels();
  const std::size_t n = std::min(values.size(), labels.size());
  std::vector<std::pair<std::string, Dual>> out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) out.emplace_back(labels[i], values[i]);
  return out;
}

std::optional<std::vector<std::string>> DiscountCurvePillars::pillar_labels() const {
  const auto& table = curve().pillar_labels_;
  if (!table) return std::nullopt;
  return table->labels();
}

const std::shared_ptr<const LabelTable>& DiscountCurvePillars::label_table() const { return curve().pillar_labels_; }

void DiscountCurvePillars::put_pillars_on_tape() {
  auto& c = curve();
  c.factors_stand_for_quotes_ = false;
  c.quotes_may_be_on_tape_ = true;
  c.leave_leaves_on_read();
  if (!c.pillar_values_) {
    for (Dual& df : c.discount_factors_) df.put_on_tape();
    return;
  }
  for (Dual& q : *c.pillar_values_) q.put_on_tape();
  if (!c.ift_sensitivities_) return;
  // Each discount factor keeps its value and gains the first-order dependence s_ki on
  // every quote: q_i - value(q_i) is zero in value, so only the partials move. The
  // shape was checked when the matrix was attached.
  // The moves are added three to a node, which with the running sum fills a node's
  // inline pairs: each quote still gets the partial s_ki, and every node before the last
  // of a factor passes its adjoint on times one, so values and sensitivities are those of
  // one node per move at a third of the nodes.
  const auto& matrix = *c.ift_sensitivities_;
  const auto& quotes = *c.pillar_values_;
  c.discount_factors_[0] = Dual::constant(value(c.discount_factors_[0]));
  std::vector<std::size_t> moved;
  moved.reserve(quotes.size());
  for (std::size_t k = 0; k < matrix.size(); ++k) {
    const auto move = [&](std::size_t i) { return (quotes[i] - value(quotes[i])) * matrix[k][i]; };
    moved.clear();
    for (std::size_t i = 0; i < quotes.size(); ++i) {
      if (!(std::fabs(matrix[k][i]) <= 1e-16)) moved.push_back(i);
    }
    Dual df = Dual::constant(value(c.discount_factors_[k + 1]));
    std::size_t j = 0;
    for (; j + 3 <= moved.size(); j += 3) df = df + move(moved[j]) + move(moved[j + 1]) + move(moved[j + 2]);
    if (moved.size() - j == 2) df = df + move(moved[j]) + move(moved[j + 1]);
    if (moved.size() - j == 1) df = df + move(moved[j]);
    c.discount_factors_[k + 1] = df;
  }
}

namespace {

double adjoint_or_zero(const Dual& x) { return x.has_node() ? v_part(x.adjoint()) : 0.0; }

}  // namespace

void DiscountCurvePillars::put_factors_on_tape() {
  auto& c = curve();
  if (!c.pillar_values_ || !c.ift_sensitivities_) {
    put_pillars_on_tape();
    return;
  }
  // The quotes stay off the tape: their derivatives come from the factors' adjoints. A
  // factor that no quote moves stays a constant, as put_pillars_on_tape leaves it.
  if (c.quotes_may_be_on_tape_) {
    for (Dual& q : *c.pillar_values_) q = Dual::constant(value(q));
    c.quotes_may_be_on_tape_ = false;
  }
  c.last_factor_leaf_.reset();
  c.factors_stand_for_quotes_ = true;
  if (c.interpolator_ == Interpolator::LogLinear) {
    if (c.factors_plain_) {
      for (const std::size_t i : c.made_leaves_) {
        c.discount_factors_[i] = Dual::constant(value(c.discount_factors_[i]));
        c.leaf_pending_[i] = 1;
      }
    } else {
      for (Dual& factor : c.discount_factors_) factor = Dual::constant(value(factor));
      // The first factor and those no quote moves stay constants, as the eager road
      // leaves them.
      c.leaf_pending_.assign(c.discount_factors_.size(), 0);
      for (std::size_t k = 0; k + 1 < c.move_starts_.size(); ++k) {
        if (c.move_starts_[k + 1] > c.move_starts_[k]) c.leaf_pending_[k + 1] = 1;
      }
      c.factors_plain_ = true;
    }
    c.made_leaves_.clear();
    c.made_leaf_nodes_.clear();
    c.leaves_on_read_ = true;
    return;
  }
  // Other schemes read every factor: all are leaves at once.
  c.leave_leaves_on_read();
  c.discount_factors_[0] = Dual::constant(value(c.discount_factors_[0]));
  const std::size_t first_position = Tape::size();
  std::size_t leaves = 0;
  const Dual* last_leaf = nullptr;
  for (std::size_t k = 0; k + 1 < c.move_starts_.size(); ++k) {
    Dual& factor = c.discount_factors_[k + 1];
    const double df = value(factor);
    if (c.move_starts_[k + 1] > c.move_starts_[k]) {
      factor = Dual(df);
      if (factor.has_node()) {
        last_leaf = &factor;
        ++leaves;
      }
    } else {
      factor = Dual::constant(df);
    }
  }
  if (last_leaf != nullptr) c.last_factor_leaf_.emplace(first_position + leaves - 1, last_leaf->node()->serial());
}

void DiscountCurvePillars::add_pillar_sensitivities(std::vector<double>& out) const {
  const auto& c = curve();
  if (!c.pillar_labels_) return;
  const std::vector<Dual>& values = c.pillar_values_ ? *c.pillar_values_ : c.discount_factors_;
  const std::size_t n = std::min(values.size(), c.pillar_labels_->size());
  if (!c.factors_stand_for_quotes_) {
    for (std::size_t i = 0; i < n; ++i) out.push_back(adjoint_or_zero(values[i]));
    return;
  }
  // What the sweep over put_pillars_on_tape's moves adds into each quote, in its order:
  // the factors recorded last are swept first, each adding partial s_ki times its adjoint
  // to a quote whose adjoint started at zero.
  // The factors' leaves are read straight from their nodes once the last of them is
  // found live on this thread's tape (see last_factor_leaf_); otherwise no adjoint is
  // there to read, as for a single number whose node is gone.
  bool leaves_live = false;
  if (c.leaves_on_read_) {
    // Nothing records while the sweep's results are read: the tape's length holds throughout.
    const std::size_t tape_size = Tape::size();
    leaves_live = std::all_of(c.made_leaf_nodes_.begin(), c.made_leaf_nodes_.end(), [&](const auto& leaf) {
      return leaf.first < tape_size && Tape::node_at(leaf.first).serial() == leaf.second;
    });
  } else if (c.last_factor_leaf_) {
    const auto [position, serial] = *c.last_factor_leaf_;
    leaves_live = position < Tape::size() && Tape::node_at(position).serial() == serial;
  }
  const std::size_t first = out.size();
  out.resize(first + n, 0.0);
  double* const sensitivities = out.data() + first;
  const auto add_factor = [&](std::size_t k) {
    const Dual& df = c.discount_factors_[k + 1];
    if (!df.has_node()) return;
    if (!leaves_live) throw CvError::node_not_indexed();
    const double adjoint = v_part(df.node()->adjoint());
    // A factor the value does not reach would add only zeros, which change no sum.
    if (adjoint == 0.0) return;
    const std::size_t begin = c.move_starts_[k];
    const std::size_t end = c.move_starts_[k + 1];
    if (begin == end) return;
    // A row's columns ascend, so its first and last tell whether it is one unbroken stretch
    // (a bootstrapped factor moves with every quote up to its own): then a plain loop over
    // neighbouring sensitivities, which the compiler runs several at a time.
    const std::size_t first_column = c.move_columns_[begin];
    if (c.move_columns_[end - 1] - first_column == end - begin - 1) {
      double* const out = sensitivities + first_column;
      const double* const values = c.move_values_.data() + begin;
      for (std::size_t j = 0; j < end - begin; ++j) out[j] += values[j] * adjoint;
      return;
    }
    for (std::size_t m = begin; m < end; ++m) sensitivities[c.move_columns_[m]] += c.move_values_[m] * adjoint;
  };
  if (c.leaves_on_read_) {
    // Only the factors made leaves hold nodes: those, in the same descending order, rather
    // than a test of every factor of the curve.
    // A valuation reads a few factors: their indices sorted in place, without allocating.
    std::array<std::size_t, 8> few{};
    std::vector<std::size_t> many;
    std::span<std::size_t> made;
    if (c.made_leaves_.size() <= few.size()) {
      std::copy(c.made_leaves_.begin(), c.made_leaves_.end(), few.begin());
      made = std::span<std::size_t>(few.data(), c.made_leaves_.size());
    } else {
      many = c.made_leaves_;
      made = many;
    }
    std::sort(made.begin(), made.end(), std::greater<>());
    for (const std::size_t i : made) {
      if (i > 0 && i < c.move_starts_.size()) add_factor(i - 1);
    }
    return;
  }
  for (std::size_t k = c.move_starts_.size() - 1; k-- > 0;) add_factor(k);
}

template class DiscountTermStructure<double>;
template class DiscountTermStructure<Dual>;

}  // namespace corvane
