#include "pricers/closedform/closed_form_reads.hpp"

#include "rates/ad_curve_element.hpp"
#include "volatility/oriented_fx_vol_surface.hpp"
#include "volatility/volatility_surface.hpp"

namespace corvane {

// The plain reads take the value of the AD answer: computing it records nothing while the
// tape does not record (OffTapeValuation pauses it), and its value is made on plain value
// parts throughout, so the number is the one the recorded run reads.
double plain_discount_factor(const ADCurveElement& curve, Date date) { return curve.discount_factor(date).value(); }

double plain_forward_rate(const ADCurveElement& curve, Date start, Date end, Compounding compounding,
                          Frequency frequency) {
  return curve.forward_rate(start, end, compounding, frequency).value();
}

double plain_volatility(const VolatilitySurface& surface, Date expiry, double key) {
  return surface.volatility_from_date(expiry, key).value();
}

double plain_volatility(const OrientedFxVolSurface& surface, Date expiry, double strike) {
  return surface.volatility_from_date(expiry, strike).value();
}

Dual ad_discount_factor(const ADCurveElement& curve, Date date) { return curve.discount_factor(date); }

Dual ad_forward_rate(const ADCurveElement& curve, Date start, Date end, Compounding compounding, Frequency frequency) {
  return curve.forward_rate(start, end, compounding, frequency);
}

Dual ad_volatility(const VolatilitySurface& surface, Date expiry, double key) {
  return surface.volatility_from_date(expiry, key);
}

Dual ad_volatility(const OrientedFxVolSurface& surface, Date expiry, double strike) {
  return surface.volatility_from_date(expiry, strike);
}

}  // namespace corvane
