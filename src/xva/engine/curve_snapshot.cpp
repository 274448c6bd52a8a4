/*
 * Copies curves out of a pricing context into plain numbers and builds curve objects again from
 * those numbers. One helper checks and copies a curve of discount factors; the lookup by index,
 * the walk over all discount curves and the credit curves that carry quotes go through it. On the
 * way back, the AD build makes a new Dual of each number, while the plain build hands the doubles
 * on as they are. Dates run in step with discount factors, and labels with pillar values, so each
 * pair must be filled together.
 */
#include "xva/engine/curve_snapshot.hpp"

#include <string>

#include "context/pricing_context.hpp"
#include "utils/cv_error.hpp"

namespace corvane {

bool IndexByDisplayText::operator()(const MarketIndex& a, const MarketIndex& b) const {
  const std::string ta = a.to_string();
  const std::string tb = b.to_string();
  // Indices that print alike are still told apart by their debug text. If both texts match, the
  // map sees one key and emplace keeps the first entry.
  if (ta != tb) return ta < tb;
  return a.debug_string() < b.debug_string();
}

namespace {

bool counts_time_by_days(DayCounter day_counter) {
  return day_counter == DayCounter::Actual360 || day_counter == DayCounter::Actual365;
}

CurveSnapshot snapshot_of(const ADCurveElement& curve, const MarketIndex& index) {
  const auto nodes = curve.nodes();
  // Tested before the curve's kind, so a curve without nodes is NotFound whatever its type.
  if (!nodes || nodes->empty()) throw CvError::not_found("Curve has no nodes");
  // The nodes alone do not say how the curve reads between them: the interpolation and
  // extrapolation are copied from the curve, and a curve of another kind is refused
  // rather than read back as some other curve through the same nodes.
  const auto* factors = dynamic_cast<const DiscountTermStructure<Dual>*>(&curve);
  if (factors == nullptr) {
    throw CvError::invalid_value("Curve " + index.to_string() +
                                 " is not a discount-factor curve; an XVA run can only copy those");
  }
  CurveSnapshot snapshot;
  snapshot.interpolator = factors->interpolator();
  snapshot.enable_extrapolation = factors->enable_extrapolation();
  for (const auto& [date, df] : *nodes) {
    snapshot.dates.push_back(date);
    snapshot.discount_factors.push_back(df.value());
  }
  // Without pillars both vectors stay empty, which build_dualfwd_curve takes as the sign to stop
  // at the discount factors.
  if (const auto pillars = curve.pillars()) {
    for (const auto& [label, value] : *pillars) {
      snapshot.labels.push_back(label);
      snapshot.pillar_values.push_back(value.value());
    }
  }
  if (const auto* jacobian = curve.ift_sensitivities()) snapshot.quote_jacobian = *jacobian;
  snapshot.day_counter = curve.day_counter();
  return snapshot;
}

}  // namespace

bool CurveSnapshot::keeps_factors_on(DayCounter time_basis) const {
  // For example, 90 days into a 180-day interval is 0.25 / 0.5 on Actual/360, and the same weight
  // of one half on Actual/365. Any other counter is accepted only as itself.
  return time_basis == day_counter || (counts_time_by_days(time_basis) && counts_time_by_days(day_counter));
}

DiscountTermStructure<Dual> CurveSnapshot::build_dualfwd_curve(std::optional<DayCounter> time_basis) const {
  if (time_basis && !keeps_factors_on(*time_basis)) {
    throw CvError::invalid_value("A curve on " + std::string(day_counter.name()) + " times cannot be read on " +
                                 std::string(time_basis->name()) + " times: its discount factors would move");
  }
  std::vector<Dual> factors;
  factors.reserve(discount_factors.size());
  for (const double df : discount_factors) factors.emplace_back(df);
  DiscountTermStructure<Dual> curve(dates, std::move(factors), time_basis.value_or(day_counter), interpolator,
                                    enable_extrapolation);
  if (pillar_values.empty()) return curve;
  std::vector<Dual> pillars;
  pillars.reserve(pillar_values.size());
  for (const double v : pillar_values) pillars.emplace_back(v);
  curve = std::move(curve).with_pillar_values(std::move(pillars)).with_pillar_labels(labels);
  if (quote_jacobian) curve = std::move(curve).with_ift_sensitivities(*quote_jacobian);
  // Comes last because it needs the pillar values and the Jacobian attached above.
  curve.put_pillars_on_tape();
  return curve;
}

DiscountTermStructure<double> CurveSnapshot::build_plain_curve() const {
  // Pillars, labels and the Jacobian stay behind: plain numbers carry no derivatives.
  return DiscountTermStructure<double>(dates, discount_factors, day_counter, interpolator, enable_extrapolation);
}

CurveSnapshot snapshot_curve_data(const PricingContext& context, const MarketIndex& index) {
  const DiscountCurveElement* element = context.constructed_elements().discount_curve(index);
  if (element == nullptr) throw CvError::not_found("Discount curve not found for index " + index.debug_string());
  return snapshot_of(element->curve(), index);
}

IndexMap<CreditCurveSnapshot> snapshot_credit_curves(const PricingContext& context) {
  IndexMap<CreditCurveSnapshot> out;
  for (const CreditCurveElement* element : sorted_elements(context.constructed_elements().credit_curves)) {
    const ADCurveElement& curve = element->curve();
    const auto nodes = curve.nodes();
    const std::string name = element->market_index().to_string();
    if (!nodes || nodes->empty()) throw CvError::not_found("Credit curve " + name + " has no nodes");
    CreditCurveSnapshot snapshot;
    // Starts at the second node: nodes at the start, 1Y and 2Y give two dates and two survival
    // values. A curve with only its first node gives empty vectors, not an error.
    for (std::size_t k = 1; k < nodes->size(); ++k) {
      snapshot.dates.push_back((*nodes)[k].first);
      snapshot.survival.push_back((*nodes)[k].second.value());
    }
    const auto labels = curve.pillar_labels();
    // Labels are taken only when they match the dates one to one. With two dates, three labels are
    // dropped for name.pillar_0 and name.pillar_1, where pillar_0 is the curve's second node.
    if (labels && labels->size() == snapshot.dates.size()) {
      snapshot.labels = *labels;
    } else {
      for (std::size_t i = 0; i < snapshot.dates.size(); ++i) {
        snapshot.labels.push_back(name + ".pillar_" + std::to_string(i));
      }
    }
    snapshot.day_counter = curve.day_counter();
    const auto pillars = curve.pillars();
    // The quoted copy keeps the first node, so its entry k + 1 matches entry k of the vectors
    // above. Only here must a credit curve be one of discount factors: another kind without quotes
    // is copied, with them it throws InvalidValue.
    if (pillars && !pillars->empty() && curve.ift_sensitivities() != nullptr) snapshot.quoted = snapshot_of(curve, element->market_index());
    out.emplace(element->market_index(), std::move(snapshot));
  }
  return out;
}

IndexMap<CurveSnapshot> snapshot_discount_curves(const PricingContext& context) {
  IndexMap<CurveSnapshot> out;
  for (const DiscountCurveElement* element : sorted_elements(context.constructed_elements().discount_curves)) {
    const auto nodes = element->curve().nodes();
    // Skipped here because snapshot_of would throw and end the whole walk. A curve that has nodes
    // but is of another kind still does.
    if (!nodes || nodes->empty()) continue;
    out.emplace(element->market_index(), snapshot_of(element->curve(), element->market_index()));
  }
  return out;
}

}  // namespace corvane
