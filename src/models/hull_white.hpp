// HullWhite: the one-factor Hull-White short-rate model dx = -a x dt + sigma(t) dW,
// r = x + phi(t), fitted to a discount curve. It prices a European put on a zero-coupon
// bond in closed form and a European payer swaption by Jamshidian's decomposition, the two
// prices its calibration matches to the market (models/hull_white_calibration.hpp).
//
//   const HullWhite model = HullWhite{.term_structure = &curve, .alpha = 0.03}.with_constant_volatility(0.01);
//   const double payer = model.swaption_price(curve, {{2.0, 1.0}, {3.0, 1.0}}, 0.03, 1.0, 0.01);
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "models/hull_white_calibration_quality.hpp"
#include "rates/interest_rates_term_structure.hpp"

namespace corvane {

class HullWhiteSigmaDependence;
class QuoteSelector;
struct CalibrationInstrument;
struct ModelCalibrationConfiguration;
struct VolatilityElementsView;
enum class Level : std::uint8_t;

// A piecewise-constant volatility: sigma of entry k applies from its time (years from the
// calibration reference date, on the Hull-White clock) on, until the next entry's time.
struct HullWhiteTimeDependentVolatility {
  std::vector<std::pair<double, double>> schedule;
  // One per entry: the calibration instrument's identifier.
  std::optional<std::vector<std::string>> labels;
  // Of a calibrated schedule: how each sigma moves with the curve and the market
  // volatilities its calibration read. Shared by the copies of one calibration.
  std::shared_ptr<const HullWhiteSigmaDependence> dependence;

  friend bool operator==(const HullWhiteTimeDependentVolatility&, const HullWhiteTimeDependentVolatility&) = default;
};

// B(s, t) = (1 - e^(-a (t - s))) / a, and its limit t - s as a falls to 0: the loading of
// the bond maturing at t on the factor at s.
double hull_white_b(double alpha, double span);
// (1 - e^(-2 a t)) / (2 a), and its limit t: the variance of the factor at t per unit sigma^2.
double hull_white_variance_factor(double alpha, double t);

// A price when the factor's variance at the option's expiry is given, and its slope in that
// variance with the curve and the strike held (value parts): what the calibration's
// implicit derivatives divide by.
template <Scalar T>
struct PriceAtVariance {
  T price;
  double variance_slope = 0.0;
};

// HullWhite's bond_put_price_at_variance and swaption_price_at_variance on either number
// type, with their slopes: over Dual the curve's factors and the strike carry their
// derivatives, the swaption's critical factor level moving with them (it solves the bond
// sum at par); the variance is a plain number. The double forms give those prices bit for
// bit, with their errors.
template <Scalar T>
PriceAtVariance<T> hull_white_bond_put_at_variance(double alpha, const InterestRatesTermStructure<T>& curve,
                                                   double expiry, double maturity, const T& strike,
                                                   double factor_variance);
template <Scalar T>
PriceAtVariance<T> hull_white_swaption_at_variance(double alpha, const InterestRatesTermStructure<T>& curve,
                                                   std::span<const std::pair<double, double>> schedule,
                                                   const T& strike, double expiry, double factor_variance);

extern template PriceAtVariance<double> hull_white_bond_put_at_variance<double>(
    double, const InterestRatesTermStructure<double>&, double, double, const double&, double);
extern template PriceAtVariance<Dual> hull_white_bond_put_at_variance<Dual>(double, const InterestRatesTermStructure<Dual>&,
                                                                            double, double, const Dual&, double);
extern template PriceAtVariance<double> hull_white_swaption_at_variance<double>(
    double, const InterestRatesTermStructure<double>&, std::span<const std::pair<double, double>>, const double&,
    double, double);
extern template PriceAtVariance<Dual> hull_white_swaption_at_variance<Dual>(
    double, const InterestRatesTermStructure<Dual>&, std::span<const std::pair<double, double>>, const Dual&, double,
    double);

struct HullWhite {
  std::optional<HullWhiteCalibrationQuality> calibration_quality;
  std::optional<HullWhiteTimeDependentVolatility> vol_func;
  // The curve the model is fitted to; not owned.
  const InterestRatesTermStructure<double>* term_structure = nullptr;
  double alpha = 0.0;

  // The same model with the one volatility sigma from time 0 on (no labels, no dependence).
  [[nodiscard]] HullWhite with_constant_volatility(double sigma) const&;
  [[nodiscard]] HullWhite with_constant_volatility(double sigma) &&;

  // Today's value of a European put expiring at `expiry` (years) with strike `strike` on
  // the zero-coupon bond paying 1 at `maturity`, at the constant volatility sigma (vol_func
  // is not read). Without optionality (sigma or the bond's volatility 0) it is the
  // intrinsic value max(K P(expiry) - P(maturity), 0). InvalidValue when the bond's
  // volatility or the price is not finite (a non-finite alpha or sigma, a negative expiry);
  // curve errors pass through.
  double bond_put_price(const InterestRatesTermStructure<double>& curve, double expiry, double maturity, double strike,
                        double sigma) const;

  // Today's value of a European payer swaption per unit notional on the fixed leg
  // `schedule` of (payment time, accrual fraction) pairs, fixed rate `strike`, expiring at
  // `expiry`, at the constant volatility sigma: Jamshidian's sum of bond puts at the
  // critical factor level. An empty schedule is worth 0 and reads no curve.
  double swaption_price(const InterestRatesTermStructure<double>& curve,
                        std::span<const std::pair<double, double>> schedule, double strike, double expiry,
                        double sigma) const;

  // The same two prices when the factor's variance at `expiry` is `factor_variance`,
  // whatever sigma path led there: an option expiring at T depends on the path of sigma
  // only through the variance of x(T), which is how a piecewise-constant sigma prices.
  // InvalidValue "Hull-White factor variance must be finite and non-negative, got {}".
  double bond_put_price_at_variance(const InterestRatesTermStructure<double>& curve, double expiry, double maturity,
                                    double strike, double factor_variance) const;
  double swaption_price_at_variance(const InterestRatesTermStructure<double>& curve,
                                    std::span<const std::pair<double, double>> schedule, double strike, double expiry,
                                    double factor_variance) const;

  // Bootstraps a piecewise-constant sigma on `curve` to the configured basket, one sigma
  // per instrument on the span from the previous instrument's expiry to its own, reading
  // market volatilities from the surface or cube of the configuration's source
  // (models/hull_white_calibration.cpp). Times are on the Hull-White clock
  // (models/hull_white_clock.hpp), whatever the curve's day counter. On failure the model is
  // left as it was.
  void calibrate_with_configuration(const ModelCalibrationConfiguration& configuration,
                                    const VolatilityElementsView& volatilities, const QuoteSelector& quotes,
                                    const InterestRatesTermStructure<double>& curve, Level level);
  // The same from instruments whose values are their market volatilities.
  void calibrate_to_instruments(std::span<const CalibrationInstrument> instruments, Date reference_date,
                                const InterestRatesTermStructure<double>& curve);
};

}  // namespace corvane
