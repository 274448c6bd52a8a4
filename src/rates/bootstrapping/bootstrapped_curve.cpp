/*
 * Turns dates into discount factors by interpolating on a curve's nodes, and can track which nodes
 * each answer depends on. Trial curves pass through make_trial_curve, which puts the first factor
 * in front of the candidate, and then make_checked_curve, which checks the nodes once so that
 * queries on good nodes skip that work. An attached memo keeps each factor with its first node, so
 * a repeated date is answered and its nodes marked without interpolating again. Pillar values,
 * labels, output factors and sensitivities start unset and are filled in once the curve is solved.
 */
#include "rates/bootstrapping/bootstrapped_curve.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "math/internal/interpolation_nodes.hpp"
#include "rate_conventions/interest_rate.hpp"
#include "utils/cv_error.hpp"
#include "utils/internal_fault.hpp"

namespace corvane {
namespace {

// Counts nodes rather than checks, separately on each thread: a 10-node curve adds 10 when built,
// and 10 more per interpolated query if it failed the check.
thread_local std::uint64_t nodes_checked_on_thread = 0;

}  // namespace

std::uint64_t bootstrapped_curve_nodes_checked() noexcept { return nodes_checked_on_thread; }

double BootstrappedCurve::discount_factor(Date date) const {
  if (memo != nullptr) {
    // A hit returns without looking at the nodes, so a memo holds only for the factors it was
    // filled from. The nodes are still marked, or the list would miss dates that were priced
    // earlier.
    if (const DiscountFactorMemo::Entry* known = memo->find(date)) {
      mark_nodes_read(known->first_node);
      return known->discount_factor;
    }
  }
  const double t = day_counter.year_fraction(reference_date, date);
  // With a memo the first node is worked out even when nothing is being marked now, because a
  // later hit may need it. With neither attached, kEveryNode is only a filler that mark_nodes_read
  // ignores.
  const bool tracked = memo != nullptr || nodes_read != nullptr;
  const std::size_t first_node = tracked ? first_node_read(t) : DiscountFactorMemo::kEveryNode;
  mark_nodes_read(first_node);
  // Extrapolation is always on while solving: instruments may pay a few days past their
  // pillar (payment lags), and the dates before the reference date of an overnight
  // coupon's past observations are read from fixings, never from here.
  if (!nodes_checked) nodes_checked_on_thread += times.size();
  const double df = nodes_checked ? interpolate_on_checked_nodes<double>(interpolator, t, times, discount_factors, true)
                                  : interpolate<double>(interpolator, t, times, discount_factors, true);
  if (memo != nullptr) memo->insert(date, {df, first_node});
  return df;
}

void BootstrappedCurve::mark_nodes_read(std::size_t first_node) const {
  if (nodes_read == nullptr) return;
  std::vector<std::uint8_t>& read = *nodes_read;
  if (first_node == DiscountFactorMemo::kEveryNode) {
    std::fill(read.begin(), read.end(), std::uint8_t{1});
    return;
  }
  // A segment reads its two end nodes, so first node 2 marks 2 and 3. The bounds tests skip a
  // neighbour beyond the end of the list.
  if (first_node < read.size()) read[first_node] = 1;
  if (first_node + 1 < read.size()) read[first_node + 1] = 1;
}

std::size_t BootstrappedCurve::first_node_read(double t) const {
  // A cubic spline's coefficients depend on all nodes together, so moving one can change the value
  // anywhere; with fewer than two nodes there is no segment to name.
  if (interpolator == Interpolator::CubicSpline || times.size() < 2) return DiscountFactorMemo::kEveryNode;
  // The segment rule of the linear and log-linear schemes themselves.
  return linear_segment(insertion_index(t, std::span<const double>(times)), times.size()).a;
}

double BootstrappedCurve::forward_rate(Date start, Date end, const RateDefinition& rate_definition) const {
  const double start_df = discount_factor(start);
  const double end_df = discount_factor(end);
  const double tau = rate_definition.day_counter().year_fraction(start, end);
  // The ratio is the growth over the period: factors 1.0 and 0.98 give about 1.0204, which over a
  // tau of 0.5 is a simple rate of about 4.08%. Tau follows the rate definition's day counter,
  // while the two factors use the curve's own.
  return InterestRate<double>::implied_rate(start_df / end_df, rate_definition.day_counter(),
                                            rate_definition.compounding(), rate_definition.frequency(), tau)
      .rate();
}

const std::vector<Dual>& BootstrappedCurve::get_pillar_values() const {
  if (!pillar_values) throw CvError::invalid_value("Pillar values not set");
  return *pillar_values;
}

const std::vector<Dual>& BootstrappedCurve::get_output_discount_factors() const {
  if (!output_discount_factors) throw CvError::invalid_value("Output discount factors not set");
  return *output_discount_factors;
}

BootstrappedCurve BootstrappedCurve::with_pillar_labels(std::vector<std::string> labels) && {
  pillar_labels = std::move(labels);
  return std::move(*this);
}

BootstrappedCurve BootstrappedCurve::with_ift_sensitivities(std::vector<std::vector<double>> sensitivities) && {
  ift_sensitivities = std::move(sensitivities);
  return std::move(*this);
}

BootstrappedCurve make_checked_curve(std::vector<double> times, std::vector<double> discount_factors,
                                     const MarketIndex& index, Date reference_date, Interpolator interpolator,
                                     DayCounter day_counter) {
  // Nodes that fail the checks are left to fail at the first query, where the instrument
  // that reads the curve is named in the error.
  nodes_checked_on_thread += times.size();
  // Must run before the vectors are moved from below. The flag is not recomputed when a factor is
  // later edited in place, so such an edit has to keep the nodes valid, as the 1e-10 floor in
  // bumped_residual helps to do.
  const bool nodes_checked = !node_fault<double>(interpolator, times, discount_factors);
  return BootstrappedCurve{.times = std::move(times),
                           .discount_factors = std::move(discount_factors),
                           .pillar_values = std::nullopt,
                           .pillar_labels = std::nullopt,
                           .output_discount_factors = std::nullopt,
                           .ift_sensitivities = std::nullopt,
                           .market_index = index,
                           .reference_date = reference_date,
                           .interpolator = interpolator,
                           .day_counter = day_counter,
                           .nodes_checked = nodes_checked,
                           .nodes_read = nullptr,
                           .memo = nullptr};
}

BootstrappedCurve make_trial_curve(const std::vector<double>& pillar_times, std::span<const double> candidate,
                                   const MarketIndex& index, Date reference_date, Interpolator interpolator,
                                   DayCounter day_counter) {
  // Three candidate factors need four pillar times, since the first node is not one of the
  // unknowns.
  if (pillar_times.size() != candidate.size() + 1) {
    throw InternalFault("trial curve of " + std::to_string(candidate.size()) + " discount factors over " +
                        std::to_string(pillar_times.size()) + " pillar times");
  }
  std::vector<double> discount_factors;
  discount_factors.reserve(candidate.size() + 1);
  // The first factor is fixed at 1 and never solved for, which is why pricing_copy drops it from
  // an existing curve before calling here.
  discount_factors.push_back(1.0);
  discount_factors.insert(discount_factors.end(), candidate.begin(), candidate.end());
  return make_checked_curve(pillar_times, std::move(discount_factors), index, reference_date, interpolator,
                            day_counter);
}

}  // namespace corvane
