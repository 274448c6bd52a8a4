// BootstrappedCurve: a yield curve while it is being solved and once it is solved, over
// plain numbers: discount factors at pillar times (0 and one per calibration instrument),
// interpolated with extrapolation always on. A solved curve also carries its AD outputs:
// the quotes it depends on, their labels, its discount factors chained to them and the
// matrix of their sensitivities.
//
//   BootstrappedCurve trial = make_trial_curve(times, candidate, MarketIndexKind::SOFR, ref, Interpolator::LogLinear, DayCounter::Actual365);
//   double df = trial.discount_factor(Date(2026, 1, 15));
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ad/dual.hpp"
#include "indices/market_index.hpp"
#include "math/interpolation/interpolator.hpp"
#include "rates/bootstrapping/discount_factor_memo.hpp"
#include "rate_conventions/rate_definition.hpp"
#include "time/date.hpp"
#include "time/day_counter.hpp"

namespace corvane {

struct BootstrappedCurve {
  // 0 (the reference date), then the year fraction to each instrument's pillar date under
  // `day_counter`, in instrument order (non-decreasing).
  std::vector<double> times;
  // 1, then one per time after the first.
  std::vector<double> discount_factors;
  // Set on a solved curve only: the AD inputs it depends on (its own quotes first), one
  // label per input, the discount factors as AD numbers chained to the inputs, and the
  // sensitivities of each discount factor after the first to each input.
  std::optional<std::vector<Dual>> pillar_values;
  std::optional<std::vector<std::string>> pillar_labels;
  std::optional<std::vector<Dual>> output_discount_factors;
  std::optional<std::vector<std::vector<double>>> ift_sensitivities;
  MarketIndex market_index;
  Date reference_date;
  Interpolator interpolator = Interpolator::LogLinear;
  DayCounter day_counter;
  // Set by make_checked_curve when the nodes passed the interpolator's checks, so that the
  // thousands of queries of a solve do not each re-check every node. Code that edits the
  // nodes afterwards keeps them finite, positive and increasing, or clears the flag.
  bool nodes_checked = false;
  // When set (one entry per node), every discount_factor query marks the nodes its factor
  // is interpolated from, all of them on a spline: how the solver learns which pillars an
  // instrument reads. Not owned.
  std::vector<std::uint8_t>* nodes_read = nullptr;
  // When set, queries are answered from it and recorded in it. Only for the trial curves
  // of one solve: the same reference date, day counter, interpolator and nodes as the
  // curve the memo was filled from, except its moved node. Not owned.
  DiscountFactorMemo* memo = nullptr;

  // Interpolated at the year fraction from the reference date (negative before it), with
  // extrapolation on; interpolator errors pass through.
  double discount_factor(Date date) const;
  // The rate under `rate_definition` implied by DF(start) / DF(end) over the year fraction
  // of the rate definition's day counter; InterestRate::implied_rate's errors pass through.
  double forward_rate(Date start, Date end, const RateDefinition& rate_definition) const;

  // InvalidValue "Pillar values not set" on a curve that is not solved.
  const std::vector<Dual>& get_pillar_values() const;
  // InvalidValue "Output discount factors not set" on a curve that is not solved.
  const std::vector<Dual>& get_output_discount_factors() const;

  // The first of the nodes the factor at time t is interpolated from, as a memo entry
  // records it.
  std::size_t first_node_read(double t) const;
  void mark_nodes_read(std::size_t first_node) const;

  [[nodiscard]] BootstrappedCurve with_pillar_labels(std::vector<std::string> labels) &&;
  [[nodiscard]] BootstrappedCurve with_ift_sensitivities(std::vector<std::vector<double>> sensitivities) &&;
};

// A curve over the given nodes, the outputs absent, its nodes checked here once for all its
// queries: a bootstrap asks a curve for thousands of factors, and a check per query would
// make the cost of an instrument grow with the square of its cash flows. Nodes that fail
// the check are checked again at each query, which reports the failure where the
// instrument reading the curve is named.
BootstrappedCurve make_checked_curve(std::vector<double> times, std::vector<double> discount_factors,
                                     const MarketIndex& index, Date reference_date, Interpolator interpolator,
                                     DayCounter day_counter);

// The trial curve of a candidate: discount factors 1 then the candidate, the pillar times
// copied (one more than the candidate), made by make_checked_curve, so a candidate whose
// nodes fail the checks gives a curve that fails at its first query. A size mismatch is an
// InternalFault.
BootstrappedCurve make_trial_curve(const std::vector<double>& pillar_times, std::span<const double> candidate,
                                   const MarketIndex& index, Date reference_date, Interpolator interpolator,
                                   DayCounter day_counter);

// The number of nodes checked so far on the calling thread by curve formations and by the
// queries of curves whose nodes failed: what a bootstrap spends on checks, which must grow
// with the curves it forms, never with the factors it reads.
std::uint64_t bootstrapped_curve_nodes_checked() noexcept;

}  // namespace corvane
