// HullWhiteParameters: the Hull-White inputs a pricer holds (the swaption pricer, the
// callable-bond lattices): mean reversion, the sigma schedule and, for a calibrated model,
// the calibration records and the dependence that carries sensitivities from each sigma
// back to the curve and the volatility nodes its calibration read. Over double as built and calibrated, over Dual as handed to
// a valuation by ad_parameters. transition_variances gives the factor's variance over each
// step of a uniform time grid.
//
//   HullWhiteParameters<double> p(configuration);     // fixed or calibrated sigma
//   p.resolve_calibration(market, MarketIndexKind::SOFR);
//   const HullWhiteParameters<Dual> ad = p.ad_parameters(market);
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ad/scalar.hpp"
#include "models/hull_white_calibration_quality.hpp"
#include "models/model_configuration.hpp"
#include "quotes/level.hpp"
#include "rates/curve_elements.hpp"
#include "time/day_counter.hpp"
#include "volatility/volatility_elements.hpp"

namespace corvane {

class HullWhiteSigmaDependence;
class QuoteStore;

// What a calibrated Hull-White model reads of a pricer's market data: the calibration
// quotes (null when the provider supplied none), the discount curves, the surfaces and
// cubes, and the quote level. A view: the maps must outlive it.
struct HullWhiteMarketData {
  const QuoteStore* calibration_quotes;
  const std::unordered_map<MarketIndex, DiscountCurveElement>& discount_curves;
  VolatilityElementsView volatilities;
  Level quote_level = Level::Mid;
};

// Entry k = (time_k, sigma_k) applies on [time_k, time_(k+1)); entry 0 also covers every
// time before time_1, and the last entry runs on without end.
template <Scalar T>
using HullWhiteSigmaSchedule = std::vector<std::pair<double, T>>;

// The records of a calibration, how its sigmas move with what it read, and the index of
// the discount curve it read.
struct HullWhiteCalibrationResult {
  HullWhiteCalibrationQuality quality;
  std::shared_ptr<const HullWhiteSigmaDependence> dependence;
  MarketIndex curve_index;
};

template <Scalar T>
class HullWhiteParameters {
 public:
  // From a HullWhite model configuration: a fixed sigma gives the schedule [(0, sigma)], a
  // calibrated one an empty schedule until resolve_calibration. InvalidValue for the
  // other models, for an alpha that is not finite ("Hull-White alpha must be finite, got
  // {}") and for a fixed sigma that is negative or not finite ("Gaussian short-rate sigma
  // must be finite and non-negative, got {}").
  explicit HullWhiteParameters(ModelConfiguration model)
    requires std::same_as<T, double>;

  const ModelConfiguration& model() const { return model_; }
  const HullWhiteSigmaSchedule<T>& sigma_schedule() const { return sigma_schedule_; }
  const std::optional<HullWhiteCalibrationResult>& calibration() const { return calibration_; }
  double alpha() const { return alpha_; }
  // The clock of a calibrated schedule, the Hull-White clock (models/hull_white_clock.hpp),
  // once resolved; none for a fixed sigma, which its reader measures on its curve's clock.
  const std::optional<DayCounter>& day_counter() const { return day_counter_; }

  // The calibration to ask the market-data provider for: that of a calibrated model, none
  // for a fixed sigma.
  std::optional<ModelCalibrationConfiguration> calibration_request() const;

  // Calibrates a calibrated model on the discount curve of `index` (seen on plain numbers)
  // and keeps its sigma schedule, records and dependence; a fixed sigma is left as it is.
  // The schedule must come out with strictly increasing times ("... select one tenor per
  // expiry"). Fails with the calibration's errors and those of the table in the header's
  // source; the calibration is kept only on success.
  void resolve_calibration(const HullWhiteMarketData& market, const MarketIndex& index)
    requires std::same_as<T, double>;

  // The parameters over Dual. A fixed sigma is a tape leaf. A calibrated one keeps its value
  // and moves with every market input its calibration read (HullWhiteSigmaDependence): the
  // curve of its index as `market` holds it, and the volatilities read from the surface or
  // cube where the calibration read them, so a sweep carries the derivative with the model
  // recalibrated to the curve's inputs and the volatility nodes. NotFound "Calibration
  // curve not found for {index}" when `market` lacks the curve, and those of the
  // volatility lookups ("Calibration tenor not found for {}", "Calibration cube not found
  // for {}", "Calibration surface not found for {}").
  HullWhiteParameters<Dual> ad_parameters(const HullWhiteMarketData& market) const
    requires std::same_as<T, double>;

 private:
  template <Scalar>
  friend class HullWhiteParameters;
  HullWhiteParameters(ModelConfiguration model, HullWhiteSigmaSchedule<T> schedule,
                      std::optional<HullWhiteCalibrationResult> calibration, double alpha,
                      std::optional<DayCounter> day_counter);

  ModelConfiguration model_;
  HullWhiteSigmaSchedule<T> sigma_schedule_;
  std::optional<HullWhiteCalibrationResult> calibration_;
  double alpha_ = 0.0;
  std::optional<DayCounter> day_counter_;
};

extern template class HullWhiteParameters<double>;
extern template class HullWhiteParameters<Dual>;

// The variance of x(t1) given x(t0) under the piecewise-constant schedule: the sum over
// its segments inside [t0, t1] of sigma_k^2 e^(-2a(t1 - end_k)) (1 - e^(-2a(end_k - start_k)))/(2a),
// with the limit end_k - start_k for the last factor when |a| < 1e-12.
template <Scalar T>
T hull_white_piecewise_variance(std::span<const std::pair<double, T>> sigma_schedule, double alpha, double t0,
                                double t1);

// One variance per step [i dt, (i + 1) dt] for i below n_steps. ValueNotSet "Resolved
// Hull-White sigma schedule" for an empty schedule; InvalidValue "Hull-White time index
// exceeds u32" for more than 2^32 steps, refused before anything is allocated.
template <Scalar T>
std::vector<T> transition_variances(std::span<const std::pair<double, T>> sigma_schedule, std::uint64_t n_steps,
                                    double alpha, double dt);

extern template double hull_white_piecewise_variance<double>(std::span<const std::pair<double, double>>, double,
                                                             double, double);
extern template Dual hull_white_piecewise_variance<Dual>(std::span<const std::pair<double, Dual>>, double, double,
                                                         double);
extern template std::vector<double> transition_variances<double>(std::span<const std::pair<double, double>>,
                                                                 std::uint64_t, double, double);
extern template std::vector<Dual> transition_variances<Dual>(std::span<const std::pair<double, Dual>>, std::uint64_t,
                                                             double, double);

}  // namespace corvane
