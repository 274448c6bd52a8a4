// Plain-number copies of the curves an XVA run reads from a pricing context, taken once per
// run so that every worker rebuilds its own AD curves without touching the context. A copy
// keeps the curve's interpolation and extrapolation, so the rebuilt curve gives the
// context's discount factors at every date, between and beyond the nodes.
//
//   CurveSnapshot sofr = snapshot_curve_data(context, MarketIndexKind::SOFR);
//   auto curve = sofr.build_dualfwd_curve();  // pillars on the calling thread's tape
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "indices/market_index.hpp"
#include "math/interpolation/interpolator.hpp"
#include "rates/discount_term_structure.hpp"
#include "time/date.hpp"
#include "time/day_counter.hpp"

namespace corvane {

class PricingContext;

struct CurveSnapshot {
  std::vector<Date> dates;  // node dates, the first node included
  std::vector<double> discount_factors;
  std::vector<std::string> labels;  // pillar labels, empty when the curve has none
  std::vector<double> pillar_values;
  // d(discount factor k)/d(pillar i) as the bootstrapper found them.
  std::optional<std::vector<std::vector<double>>> quote_jacobian;
  Interpolator interpolator = Interpolator::LogLinear;
  bool enable_extrapolation = true;
  DayCounter day_counter = DayCounter::Actual365;

  // Whether the curve rebuilt on `time_basis` times gives the factors of its own day
  // counter at every date. It does when both count time in proportion to days (Actual/360
  // and Actual/365): scaling every time by one constant leaves a linear or log-linear
  // weight (t - t0) / (t1 - t0) as it is, and a natural spline's moments scale by the
  // square's inverse, which its h^2 M terms undo, with zero end moments staying zero.
  // Under 30/360, Actual/Actual or Business/252 the times are not proportional to days.
  bool keeps_factors_on(DayCounter time_basis) const;
  // The AD twin: each discount factor and pillar value a new leaf, then the pillars put on
  // the tape through the stored Jacobian. The curve's construction errors pass unchanged.
  // `time_basis` replaces the day counter of the curve's times (a market model reads every
  // curve at its own times); one on which the factors would move (see keeps_factors_on) is
  // CvError::InvalidValue.
  DiscountTermStructure<Dual> build_dualfwd_curve(std::optional<DayCounter> time_basis = std::nullopt) const;
  // The same curve over plain numbers, on its own day counter.
  DiscountTermStructure<double> build_plain_curve() const;
};

struct CreditCurveSnapshot {
  std::vector<Date> dates;  // nodes after the first
  std::vector<double> survival;
  std::vector<std::string> labels;  // one per node
  DayCounter day_counter = DayCounter::Actual365;
  // The whole curve with its quote pillars and their Jacobian, when it has both: the CVA
  // then moves its survival nodes with the quotes (CDS spreads and the discount curve's).
  std::optional<CurveSnapshot> quoted;
};

// Orders indices by their display text (then their debug text), so that walks over the
// snapshots are the same in every process.
struct IndexByDisplayText {
  bool operator()(const MarketIndex& a, const MarketIndex& b) const;
};

template <class V>
using IndexMap = std::map<MarketIndex, V, IndexByDisplayText>;

// NotFound "Discount curve not found for index {debug text}" or "Curve has no nodes";
// InvalidValue when the curve is not one of discount factors at nodes, whose
// interpolation a snapshot could carry.
CurveSnapshot snapshot_curve_data(const PricingContext& context, const MarketIndex& index);

// Every credit curve of the context. NotFound "Credit curve {} has no nodes". Labels are
// the curve's when there is one per node after the first, else "{index}.pillar_{i}".
IndexMap<CreditCurveSnapshot> snapshot_credit_curves(const PricingContext& context);

// Every discount curve of the context that has nodes.
IndexMap<CurveSnapshot> snapshot_discount_curves(const PricingContext& context);

}  // namespace corvane
