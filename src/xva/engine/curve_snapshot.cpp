#include "xva/engine/curve_snapshot.hpp"

#include "context/pricing_context.hpp"
#include "utils/cv_error.hpp"

namespace corvane {

bool IndexByDisplayText::operator()(const MarketIndex& a, const MarketIndex& b) const {
  const std::string ta = a.to_string();
  const std::string tb = b.to_string();
  if (ta != tb) return ta < tb;
  return a.debug_string() < b.debug_string();
}

namespace {

CurveSnapshot snapshot_of(const ADCurveElement& curve) {
  const auto nodes = curve.nodes();
  if (!nodes || nodes->empty()) throw CvError::not_found("Curve has no nodes");
  CurveSnapshot snapshot;
  for (const auto& [date, df] : *nodes) {
    snapshot.dates.push_back(date);
    snapshot.discount_factors.push_back(df.value());
  }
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

DiscountTermStructure<Dual> CurveSnapshot::build_dualfwd_curve(std::optional<DayCounter> time_basis) const {
  std::vector<Dual> factors;
  factors.reserve(discount_factors.size());
  for (const double df : discount_factors) factors.emplace_back(df);
  DiscountTermStructure<Dual> curve(dates, std::move(factors), time_basis.value_or(day_counter), interpolator, true);
  if (pillar_values.empty()) return curve;
  std::vector<Dual> pillars;
  pillars.reserve(pillar_values.size());
  for (const double v : pillar_values) pillars.emplace_back(v);
  curve = std::move(curve).with_pillar_values(std::move(pillars)).with_pillar_labels(labels);
  if (quote_jacobian) curve = std::move(curve).with_ift_sensitivities(*quote_jacobian);
  curve.put_pillars_on_tape();
  return curve;
}

DiscountTermStructure<double> CurveSnapshot::build_plain_curve() const {
  return DiscountTermStructure<double>(dates, discount_factors, day_counter, interpolator, true);
}

CurveSnapshot snapshot_curve_data(const PricingContext& context, const MarketIndex& index) {
  const DiscountCurveElement* element = context.constructed_elements().discount_curve(index);
  if (element == nullptr) throw CvError::not_found("Discount curve not found for index " + index.debug_string());
  return snapshot_of(element->curve());
}

IndexMap<CreditCurveSnapshot> snapshot_credit_curves(const PricingContext& context) {
  IndexMap<CreditCurveSnapshot> out;
  for (const CreditCurveElement* element : sorted_elements(context.constructed_elements().credit_curves)) {
    const ADCurveElement& curve = element->curve();
    const auto nodes = curve.nodes();
    const std::string name = element->market_index().to_string();
    if (!nodes || nodes->empty()) throw CvError::not_found("Credit curve " + name + " has no nodes");
    CreditCurveSnapshot snapshot;
    for (std::size_t k = 1; k < nodes->size(); ++k) {
      snapshot.dates.push_back((*nodes)[k].first);
      snapshot.survival.push_back((*nodes)[k].second.value());
    }
    const auto labels = curve.pillar_labels();
    if (labels && labels->size() == snapshot.dates.size()) {
      snapshot.labels = *labels;
    } else {
      for (std::size_t i = 0; i < snapshot.dates.size(); ++i) {
        snapshot.labels.push_back(name + ".pillar_" + std::to_string(i));
      }
    }
    snapshot.day_counter = curve.day_counter();
    const auto pillars = curve.pillars();
    if (pillars && !pillars->empty() && curve.ift_sensitivities() != nullptr) snapshot.quoted = snapshot_of(curve);
    out.emplace(element->market_index(), std::move(snapshot));
  }
  return out;
}

IndexMap<CurveSnapshot> snapshot_discount_curves(const PricingContext& context) {
  IndexMap<CurveSnapshot> out;
  for (const DiscountCurveElement* element : sorted_elements(context.constructed_elements().discount_curves)) {
    const auto nodes = element->curve().nodes();
    if (!nodes || nodes->empty()) continue;
    out.emplace(element->market_index(), snapshot_of(element->curve()));
  }
  return out;
}

}  // namespace corvane
