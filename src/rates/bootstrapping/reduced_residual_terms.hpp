// ReducedResidualTerms: the swap terms of one curve's solve, each reduced once to the
// discount factors it reads (see ReducedResidualTerm), so that a finite-difference
// Jacobian column reprices a term with a few multiplications instead of walking its
// instrument, legs, curves and coupon again. The trial curve's dates are numbered once,
// with their year fractions and the segment they are interpolated on, and their factors
// kept for the current nodes; moving one node recomputes only the dates next to it.
// Linear and log-linear curves only: a spline moves every factor.
//
//   ReducedResidualTerms terms(trial, term_count);  terms.add(row, term, *reduce_residual_term(step, instrument, term), trial);
//   terms.set_nodes(factors);  terms.move_node(3, bumped);  double v;  if (terms.value(row, term, v)) ...
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "math/interpolation/interpolator.hpp"
#include "rates/bootstrapping/bootstrapped_curve.hpp"
#include "rates/bootstrapping/reduced_residual_term.hpp"

namespace corvane {

class ReducedResidualTerms {
 public:
  // The trial curve whose nodes set_nodes and move_node replace: its times, reference date,
  // day counter and interpolator are copied. `expected_terms` sizes the tables.
  ReducedResidualTerms(const BootstrappedCurve& trial, std::size_t expected_terms);

  // Term `term` of row `row`. Reads of `trial` (the curve of that name being solved) are
  // numbered; reads of other curves, which stay put during the solve, are priced now.
  void add(std::size_t row, std::size_t term, const ReducedResidualTerm& reduced, const BootstrappedCurve& trial);
  bool contains(std::size_t row, std::size_t term) const noexcept;
  // Marks in `read` (one entry per node) the nodes the term's trial-curve factors are
  // interpolated from, as pricing it on the trial curve would.
  void mark_nodes_read(std::size_t row, std::size_t term, std::vector<std::uint8_t>& read) const;

  // The trial curve's factors at every node (the first being 1), which must have passed
  // the interpolator's checks on the trial curve's times.
  void set_nodes(std::span<const double> discount_factors);
  // The factor at one node replaced (finite and positive), and the factors of the dates
  // read next to it recomputed; restore_node puts back the value of set_nodes.
  void move_node(std::size_t node, double discount_factor);
  void restore_node(std::size_t node);

  // The term's value on the current nodes, bit for bit what residual_terms gives for it
  // alone; false when it was not added or its projection fails a check, which
  // residual_terms then reports. (A bool and an out-parameter: an optional returned from
  // this hot a call stalls on its partly written bytes.)
  [[nodiscard]] bool value(std::size_t row, std::size_t term, double& value) const;
  // The whole residual of a row whose `term_count` terms were all added, bit for bit what
  // calibration_residual gives, with each overnight coupon's rate set as it sets it; none
  // (nothing set) when a term is missing or fails a check.
  std::optional<double> residual(std::size_t row, std::size_t term_count) const;

 private:
  static constexpr std::uint32_t kOffTrial = static_cast<std::uint32_t>(-1);
  static constexpr std::uint32_t kAbsent = static_cast<std::uint32_t>(-1);
  // A discount factor a term reads: a numbered trial date, or a fixed value.
  struct Factor {
    std::uint32_t trial_date = kOffTrial;
    double fixed = 0.0;
  };
  struct Term {
    ReducedResidualTerm::Kind kind;
    std::uint8_t leg;
    double amount;
    Factor payment;
    Factor start;
    Factor end;
    const FloatingRateCoupon<double>* coupon;
    double accrual_fraction;
  };

  // A term as leg_pv adds it: signed amount and discount factor, and the rate it set.
  struct Flow {
    double amount;
    double discount_factor;
    double rate;
  };
  [[nodiscard]] bool flow(const Term& term, Flow& flow) const;
  Factor factor(const ReducedResidualTerm::Read& read, const BootstrappedCurve& trial);
  double factor_value(const Factor& factor) const noexcept {
    return factor.trial_date == kOffTrial ? factor.fixed : factors_[factor.trial_date];
  }
  double interpolated(std::size_t trial_date) const;

  std::vector<double> times_;
  Date reference_date_;
  DayCounter day_counter_;
  Interpolator interpolator_;
  std::vector<double> nodes_;
  std::vector<double> set_nodes_;
  // Per trial date: its year fraction and current factor; per node: the dates read next to it.
  // Open addressing on the day number, sized for every term reading three dates: the
  // numbering is built once per solve, and a node-based map would allocate per date.
  struct DateSlot {
    std::int32_t day;
    std::uint32_t number;  // kAbsent for an empty slot
  };
  std::uint32_t trial_date_number(Date date);
  std::vector<DateSlot> date_slots_;
  std::vector<double> trial_times_;
  std::vector<std::uint32_t> trial_first_nodes_;
  std::vector<double> factors_;
  std::vector<double> set_factors_;
  std::vector<std::vector<std::uint32_t>> dates_next_to_node_;
  // terms_[term_numbers_[row][term]], kAbsent where a term was not added.
  std::vector<std::vector<std::uint32_t>> term_numbers_;
  std::vector<Term> terms_;
};

}  // namespace corvane
