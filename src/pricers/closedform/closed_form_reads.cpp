#include "pricers/closedform/closed_form_reads.hpp"

#include "rates/ad_curve_element.hpp"
#include "volatility/volatility_surface.hpp"

namespace corvane {

// The plain reads are the objects' plain lookups: the value parts of their AD answers made
// on plain copies of their nodes, so the number is the one the recorded run reads.
double plain_discount_factor(const ADCurveElement& curve, Date date) { return curve.plain_discount_factor(date); }

double plain_forward_rate(const ADCurveElement& curve, Date start, Date end, Compounding compounding,
                          Frequency frequency) {
  return curve.plain_forward_rate(start, end, compounding, frequency);
}

double plain_volatility(const VolatilitySurface& surface, Date expiry, double key) {
  return surface.plain_volatility_from_date(expiry, key);
}

double plain_volatility(const VolatilitySurface& surface, Date expiry, double key, VolatilityLookupHint& hint) {
  return surface.plain_volatility_from_date(expiry, key, hint);
}

Dual ad_discount_factor(const ADCurveElement& curve, Date date) { return curve.discount_factor(date); }

Dual ad_forward_rate(const ADCurveElement& curve, Date start, Date end, Compounding compounding, Frequency frequency) {
  return curve.forward_rate(start, end, compounding, frequency);
}

Dual ad_volatility(const VolatilitySurface& surface, Date expiry, const Dual& key) {
  const Dual volatility = surface.volatility_from_date(expiry, key.value());
  if (!key.has_node()) return volatility;
  // key - key.value() is zero in value, so the volatility keeps its bits; its derivative is
  // the key's.
  const double slope = surface.smile_slope_from_date(expiry, key.value());
  return Dual(volatility + slope * (key - key.value()));
}

}  // namespace corvane
