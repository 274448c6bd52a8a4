// The LGM rate component over plain numbers from a model configuration: fixed sigma, or
// the sigmas of a Hull-White model calibrated with the same mean reversion (the two models
// share their factor dynamics, so the Hull-White basket fit is the LGM one).
#include <cmath>
#include <string>
#include <utility>

#include "models/hull_white.hpp"
#include "models/lgm/lgm_components.hpp"
#include "models/model_configuration.hpp"
#include "utils/cv_error.hpp"
#include "utils/number_text.hpp"

namespace corvane {

template <Scalar T>
LgmRateModel<T> LgmRateModel<T>::from_configuration(const ModelConfiguration& configuration,
                                                    const InterestRatesTermStructure<double>& curve,
                                                    const VolatilityElementsView& volatilities,
                                                    const QuoteSelector& quotes, Level level)
  requires std::same_as<T, double>
{
  const ModelConfiguration::Lgm* lgm = configuration.lgm();
  if (lgm == nullptr) {
    throw CvError::invalid_value("LgmRateModel::from_configuration expects an Lgm model, got " +
                                 configuration.debug_string());
  }
  if (const ModelCalibrationConfiguration* calibration = lgm->parameter_source.calibration()) {
    return calibrated(curve, *calibration, volatilities, quotes, lgm->lambda, level);
  }
  const double sigma = lgm->parameter_source.fixed_parameters()->sigma;
  if (!std::isfinite(sigma) || sigma < 0.0) {
    throw CvError::invalid_value("Gaussian short-rate sigma must be finite and non-negative, got " +
                                 display_number_text(sigma));
  }
  return new_piecewise(lgm->lambda, {{0.0, sigma}}, curve);
}

template <Scalar T>
LgmRateModel<T> LgmRateModel<T>::calibrated(const InterestRatesTermStructure<double>& curve,
                                            const ModelCalibrationConfiguration& calibration,
                                            const VolatilityElementsView& volatilities, const QuoteSelector& quotes,
                                            double lambda, Level level)
  requires std::same_as<T, double>
{
  // Checked before calibrating: a NaN mean reversion would otherwise surface as a solver
  // failure on the first instrument, far from its cause.
  if (!std::isfinite(lambda)) {
    throw CvError::invalid_value("LgmRateModel: lambda must be finite, got " + display_number_text(lambda));
  }
  HullWhite model{std::nullopt, std::nullopt, &curve, lambda};
  model.calibrate_with_configuration(calibration, volatilities, quotes, curve, level);
  if (!model.vol_func) throw CvError::unexpected("LgmRateModel: calibration produced no vol function");
  return new_piecewise(lambda, model.vol_func->schedule, curve);
}

template LgmRateModel<double> LgmRateModel<double>::from_configuration(const ModelConfiguration&,
                                                                       const InterestRatesTermStructure<double>&,
                                                                       const VolatilityElementsView&,
                                                                       const QuoteSelector&, Level);
template LgmRateModel<double> LgmRateModel<double>::calibrated(const InterestRatesTermStructure<double>&,
                                                               const ModelCalibrationConfiguration&,
                                                               const VolatilityElementsView&, const QuoteSelector&,
                                                               double, Level);

}  // namespace corvane
