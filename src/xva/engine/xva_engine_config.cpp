#include "xva/engine/xva_engine_config.hpp"

#include <string>
#include <utility>

#include "utils/cv_error.hpp"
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

Frequency XvaEngineConfig::exposure_frequency() const {
  if (frequency == Frequency::OtherFrequency) {
    throw CvError::invalid_value("XVA exposure frequency " + std::string(name(frequency)) + " has no date step");
  }
  return frequency;
}

}  // namespace corvane
