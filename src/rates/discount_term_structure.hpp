// DiscountTermStructure: the discount-factor curve, discount factors at pillar dates
// interpolated over year fractions from the earliest pillar (the reference date). Over
// Dual it also carries the quotes it was bootstrapped from (pillar values with labels)
// and the sensitivities of its discount factors to them, and implements Pillars.
//
//   DiscountTermStructure<double> curve({d0, d1}, {1.0, 0.97}, DayCounter::Actual365, Interpolator::LogLinear, true);
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "ad/scalar.hpp"
#include "rates/ad_curve_element.hpp"
#include "math/interpolation/interpolator.hpp"
#include "rates/interest_rates_term_structure.hpp"

namespace corvane {

template <Scalar T>
class DiscountTermStructure;

// The element side of the Dual curve (Pillars and the sensitivities); a plain curve has no
// tape inputs and is only a yield curve.
class DiscountCurvePillars : public ADCurveElement {
 public:
  std::optional<std::vector<std::pair<std::string, Dual>>> pillars() const override;
  std::optional<std::vector<std::string>> pillar_labels() const override;
  // Without pillar values every discount factor becomes a leaf; with pillar values they
  // become the leaves, and with sensitivities attached each discount factor is rebuilt
  // as its value plus the first-order move s_ki (q_i - value(q_i)).
  void put_pillars_on_tape() override;
  void put_factors_on_tape() override;
  void add_pillar_sensitivities(std::vector<double>& out) const override;
  const std::shared_ptr<const LabelTable>& label_table() const override;

 private:
  double plain_discount_factor_at_time(double t) const override;
  const DiscountTermStructure<Dual>& curve() const;
  DiscountTermStructure<Dual>& curve();
};

template <Scalar T>
class DiscountTermStructure final
    : public std::conditional_t<std::is_same_v<T, Dual>, DiscountCurvePillars, InterestRatesTermStructure<double>> {
 public:
  // Pillars are sorted by date (stably). InvalidValue when the lists differ in length,
  // hold fewer than two pillars, repeat a date or a year fraction, when the earliest
  // factor is not 1 within 1e-12, or when a factor is not finite and positive.
  DiscountTermStructure(std::vector<Date> dates, std::vector<T> discount_factors, DayCounter day_counter,
                        Interpolator interpolator, bool enable_extrapolation);

  // Discount factors and forward rates are InterestRatesTermStructure's, read from the
  // interpolation below.
  Date reference_date() const override { return reference_date_; }
  std::optional<std::vector<std::pair<Date, T>>> nodes() const override;
  DayCounter day_counter() const override { return day_counter_; }

  const std::vector<Date>& pillar_dates() const noexcept { return dates_; }
  const std::vector<double>& pillar_times() const noexcept { return times_; }
  // Over Dual after put_factors_on_tape, every moved factor is its leaf here.
  const std::vector<T>& discount_factors() const;
  Interpolator interpolator() const noexcept { return interpolator_; }
  bool enable_extrapolation() const noexcept { return enable_extrapolation_; }

  // The quotes the discount factors depend on. InvalidValue "Pillar values need to have
  // the same size as pillar labels" or "Pillar values cannot be empty".
  [[nodiscard]] DiscountTermStructure with_pillar_values(std::vector<T> values) &&
    requires std::is_same_v<T, Dual>;
  // One label per exposed value (the pillar values when set, else the discount factors):
  // InvalidValue "Pillar labels need to have the same size as the exposed pillar values".
  [[nodiscard]] DiscountTermStructure with_pillar_labels(std::vector<std::string> labels) &&
    requires std::is_same_v<T, Dual>;
  // The same, from a table built already (one sharing its labels with other curves').
  [[nodiscard]] DiscountTermStructure with_pillar_labels(std::shared_ptr<const LabelTable> labels) &&
    requires std::is_same_v<T, Dual>;
  // d(discount factor k)/d(pillar value i), one row per discount factor after the first
  // and one finite entry per pillar value; any other shape is an InvalidValue, so the
  // rebuild in put_pillars_on_tape never reads out of bounds.
  [[nodiscard]] DiscountTermStructure with_ift_sensitivities(std::vector<std::vector<double>> matrix) &&
    requires std::is_same_v<T, Dual>;

  const std::optional<std::vector<T>>& pillar_values() const noexcept { return pillar_values_; }
  // Null when no sensitivities are attached.
  const std::vector<std::vector<double>>* ift_sensitivities() const noexcept {  // over Dual, the ADCurveElement answer
    return ift_sensitivities_ ? &*ift_sensitivities_ : nullptr;
  }

 private:
  friend class DiscountCurvePillars;

  // InvalidValue "Time must be non-negative" for t < 0, then the interpolation's error for a
  // point it cannot read. Every interpolated factor must come out finite and positive
  // (InvalidValue otherwise).
  T discount_factor_at_time(double t) const override;
  std::optional<T> try_discount_factor_at_time(double t) const override;
  T interpolated_unchecked(double t) const;
  // The value of discount_factor_at_time(t) on the plain factors, checks and errors
  // included: over double the query itself, over Dual its value part bit for bit (the
  // Dual schemes' value parts take the same steps on the same numbers).
  double plain_factor_at_time(double t) const;
  double plain_interpolated_unchecked(double t) const;
  // The factors' plain values: the factors themselves over double.
  const std::vector<double>& plain_factors() const noexcept;
  // Log-linear over plain numbers with the per-segment log quotients and lengths kept from
  // construction: the same operations on the same operands as the scheme's own, so a query
  // costs one exp.
  double log_linear_factor(double t) const;
  // Log-linear over Dual at a plain time.
  Dual log_linear_dual_factor(double t) const
    requires std::is_same_v<T, Dual>;
  // Makes pending factor i a leaf on the calling thread's tape, unless nothing is
  // recording (see leaves_on_read_).
  void make_leaf(std::size_t i) const
    requires std::is_same_v<T, Dual>;
  void make_all_leaves() const
    requires std::is_same_v<T, Dual>;
  // Back to factors put on the tape all at once, or to none.
  void leave_leaves_on_read()
    requires std::is_same_v<T, Dual>
  {
    leaves_on_read_ = false;
    factors_plain_ = false;
    made_leaves_.clear();
    made_leaf_nodes_.clear();
  }

  Date reference_date_;
  std::vector<Date> dates_;
  std::vector<double> times_;
  // The pillar times as constants of T: the interpolators take abscissae of the ordinates'
  // type, and a constant never reaches the tape.
  std::vector<T> abscissae_;
  // Mutable over Dual only for the leaves made on first read (make_leaf): the values never
  // change.
  mutable std::vector<T> discount_factors_;
  // Over Dual, the plain values of the discount factors (put_pillars_on_tape keeps them):
  // a cubic-spline query takes its value and its errors from the plain spline, and the
  // plain queries read them. Immutable after construction, so readers on several threads
  // share them.
  std::vector<double> plain_factors_;
  // log(factors_[i + 1] / factors_[i]) and times_[i + 1] - times_[i], segment i, on the
  // plain factors.
  std::vector<double> segment_log_ratios_;
  std::vector<double> segment_lengths_;
  DayCounter day_counter_;
  Interpolator interpolator_;
  bool enable_extrapolation_;
  // Over Dual: shared by copies of the curve and by the sensitivities reported under it.
  std::shared_ptr<const LabelTable> pillar_labels_;
  // Over Dual: whether put_factors_on_tape made the discount factors the leaves that
  // stand for the quotes (add_pillar_sensitivities then chains through the sensitivities).
  bool factors_stand_for_quotes_ = false;
  // Over Dual: whether a pillar value may hold a tape reference (given so, or put there by
  // put_pillars_on_tape); put_factors_on_tape makes them constants once, not per valuation.
  bool quotes_may_be_on_tape_ = true;
  // Over Dual, set by put_factors_on_tape: the tape position and serial of the last leaf
  // it recorded, the factors' leaves lying in one stretch before it. While that node is
  // still on the calling thread's tape no rewind has reached the stretch, so every leaf in
  // it is live and add_pillar_sensitivities reads their adjoints without a lookup per factor.
  std::optional<std::pair<std::size_t, std::uint64_t>> last_factor_leaf_;
  // Over Dual, log-linear curves: put_factors_on_tape leaves every factor a constant, and
  // a moved factor becomes a leaf when a query first reads it, since a valuation reads two
  // or three factors of dozens. made_leaves_ lists the factors made leaves so since, with
  // the tape position and serial of each leaf; add_pillar_sensitivities reads a leaf's adjoint
  // only while every one of them is still that node on the tape.
  mutable bool leaves_on_read_ = false;
  mutable std::vector<std::size_t> made_leaves_;
  // Per factor, whether it is still to be made a leaf when read: a byte a query tests
  // rather than the move rows, since a long schedule queries the curve many times.
  mutable std::vector<unsigned char> leaf_pending_;
  mutable std::vector<std::pair<std::size_t, std::uint64_t>> made_leaf_nodes_;
  // Over Dual: whether every factor but those in made_leaves_ is a constant, so that the
  // next put_factors_on_tape needs to reset only those.
  bool factors_plain_ = false;
  // Over Dual, fixed with the sensitivities: the entries of row k that move a quote (the
  // rule of put_pillars_on_tape) are move_columns_ and move_values_ from move_starts_[k]
  // to move_starts_[k + 1].
  std::vector<std::size_t> move_starts_;
  std::vector<std::size_t> move_columns_;
  std::vector<double> move_values_;
  std::optional<std::vector<T>> pillar_values_;
  std::optional<std::vector<std::vector<double>>> ift_sensitivities_;
};

extern template class DiscountTermStructure<double>;
extern template class DiscountTermStructure<Dual>;

}  // namespace corvane
