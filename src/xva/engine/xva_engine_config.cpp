#include "xva/engine/xva_engine_config.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <unordered_set>
#include <utility>

#include "utils/cv_error.hpp"
#include "utils/number_text.hpp"
#include "utils/record_reader.hpp"

namespace corvane {

LgmModelConfig LgmModelConfig::read(RecordReader& r) {
  std::optional<MarketIndex> market_index;
  std::optional<double> lambda;
  std::optional<GaussianParameterSource> parameter_source;
  std::optional<MarketIndex> driver;
  r.read_struct("LgmModelConfig",
                {required_field("market_index", market_index), optional_field("lambda", lambda),
                 optional_field("parameter_source", parameter_source), optional_field("driver", driver)},
                UnknownFields::Reject);
  return {std::move(*market_index), lambda, std::move(parameter_source), std::move(driver)};
}

FxModelConfig FxModelConfig::read(RecordReader& r) {
  std::optional<Currency> foreign_currency;
  FxModelConfig config{Currency::USD, 0.0, 0.0};
  r.read_struct("FxModelConfig",
                {required_field("foreign_currency", foreign_currency), required_field("fx_vol", config.fx_vol),
                 defaulted_field("rho", config.rho)},
                UnknownFields::Reject);
  config.foreign_currency = *foreign_currency;
  return config;
}

XvaEngineConfig XvaEngineConfig::read(RecordReader& r) {
  XvaEngineConfig config;
  r.read_struct("XvaEngineConfig",
                {required_field("model_configs", config.model_configs),
                 defaulted_field("fx_configs", config.fx_configs), required_field("n_paths", config.n_paths),
                 required_field("seed", config.seed), required_field("frequency", config.frequency)},
                UnknownFields::Reject);
  return config;
}

namespace {

// The exposure-date steps, from the finest.
constexpr Frequency kExposureSteps[] = {
    Frequency::Daily,     Frequency::Weekly,           Frequency::Biweekly,   Frequency::EveryFourthWeek,
    Frequency::Monthly,   Frequency::Bimonthly,        Frequency::Quarterly,  Frequency::EveryFourthMonth,
    Frequency::Semiannual, Frequency::Annual};

std::string exposure_step_names() {
  std::string text;
  const std::size_t n = std::size(kExposureSteps);
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0) text += i + 1 == n ? " or " : ", ";
    text += name(kExposureSteps[i]);
  }
  return text;
}

void check_exposure_frequency(Frequency frequency) {
  if (std::ranges::find(kExposureSteps, frequency) != std::end(kExposureSteps)) return;
  throw CvError::invalid_value("XVA exposure frequency " + std::string(name(frequency)) +
                               " has no date step; use one of " + exposure_step_names());
}

void check_fx_model(const FxModelConfig& fx) {
  // A negative volatility moves the rate as the opposite correlation would, and is no
  // volatility at all.
  if (!std::isfinite(fx.fx_vol) || fx.fx_vol < 0.0) {
    throw CvError::invalid_value("FxModelConfig for " + std::string(as_str(fx.foreign_currency)) +
                                 ": fx_vol must be finite and non-negative, got " + display_number_text(fx.fx_vol));
  }
}

}  // namespace

void XvaEngineConfig::validate() const {
  // No path gives no exposure, and so a CVA and FVA of 0 that nothing measured.
  if (n_paths == 0) throw CvError::invalid_value("XVA n_paths must be positive");
  check_exposure_frequency(frequency);
  // A second model for one curve or one currency would replace the first in one place and
  // not in another, so which one a run used is refused rather than guessed.
  // Looked up, not walked: a configuration may list many curves, each compared once.
  std::unordered_set<MarketIndex> curves;
  curves.reserve(model_configs.size());
  for (const LgmModelConfig& model : model_configs) {
    if (curves.insert(model.market_index).second) continue;
    throw CvError::invalid_value("duplicate LgmModelConfig for '" + model.market_index.to_string() +
                                 "'; give each curve one model");
  }
  for (std::size_t i = 0; i < fx_configs.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      if (fx_configs[j].foreign_currency == fx_configs[i].foreign_currency) {
        throw CvError::invalid_value("duplicate FxModelConfig for '" +
                                     std::string(as_str(fx_configs[i].foreign_currency)) +
                                     "'; give each foreign currency one FX model");
      }
    }
  }
  for (const FxModelConfig& fx : fx_configs) check_fx_model(fx);
}

}  // namespace corvane
