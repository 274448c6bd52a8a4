// ModelConfiguration: which stochastic model drives a market index, with its constant
// parameters and where its volatility comes from: the Hull-White short rate, the
// lognormal spot model BrownianMotion, or the one-factor LGM rate model. A ParameterSource
// gives the volatility itself (Fixed) or the calibration that finds it (Calibrated).
// Plain data: reading checks the format, never the values; the models check what they use.
//
//   auto m = read_json_text<ModelConfiguration>(
//       R"({"HullWhite":{"alpha":0.03,"parameter_source":{"Fixed":{"sigma":0.01}}}})");
//   m.hull_white()->alpha;  // 0.03
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "volatility/model_calibration_configuration.hpp"

namespace corvane {

class RecordReader;
struct JsonNode;

// The volatility of a Gaussian short-rate (Hull-White) or LGM factor.
struct GaussianRateModelParameters {
  double sigma = 0.0;

  // {"sigma": x}, or [x] in JSON.
  static GaussianRateModelParameters read(RecordReader& r);
  // "GaussianRateModelParameters { sigma: 0.01 }".
  std::string debug_string() const;
  friend bool operator==(const GaussianRateModelParameters&, const GaussianRateModelParameters&) = default;
};

// The lognormal volatility of a spot.
struct LognormalModelParameters {
  double volatility = 0.0;

  // {"volatility": x}, or [x] in JSON.
  static LognormalModelParameters read(RecordReader& r);
  // "LognormalModelParameters { volatility: 0.2 }".
  std::string debug_string() const;
  friend bool operator==(const LognormalModelParameters&, const LognormalModelParameters&) = default;
};

template <class Parameters, class Calibration>
class ParameterSource {
 public:
  static ParameterSource fixed(Parameters parameters) { return ParameterSource(std::move(parameters)); }
  static ParameterSource calibrated(Calibration calibration) { return ParameterSource(std::move(calibration)); }

  // The given parameters, or null when they are calibrated.
  const Parameters* fixed_parameters() const { return std::get_if<Parameters>(&value_); }
  // The calibration to run, or null when the parameters are given.
  const Calibration* calibration() const { return std::get_if<Calibration>(&value_); }

  // {"Fixed": parameters} or {"Calibrated": configuration}; a bare name is refused.
  static ParameterSource read(RecordReader& r);
  // "Fixed(GaussianRateModelParameters { sigma: 0.01 })" or "Calibrated(...)".
  std::string debug_string() const;

  friend bool operator==(const ParameterSource&, const ParameterSource&) = default;

 private:
  explicit ParameterSource(Parameters parameters) : value_(std::move(parameters)) {}
  explicit ParameterSource(Calibration calibration) : value_(std::move(calibration)) {}
  std::variant<Parameters, Calibration> value_;
};

using GaussianParameterSource = ParameterSource<GaussianRateModelParameters, ModelCalibrationConfiguration>;
using LognormalParameterSource = ParameterSource<LognormalModelParameters, ModelCalibrationConfiguration>;

extern template class ParameterSource<GaussianRateModelParameters, ModelCalibrationConfiguration>;
extern template class ParameterSource<LognormalModelParameters, ModelCalibrationConfiguration>;

class ModelConfiguration {
 public:
  // Mean reversion `alpha`; the source gives the short-rate volatility.
  struct HullWhite {
    double alpha = 0.0;
    GaussianParameterSource parameter_source;
    friend bool operator==(const HullWhite&, const HullWhite&) = default;
  };
  // The source gives the spot's lognormal volatility; an absent dividend rate counts as 0.
  struct BrownianMotion {
    LognormalParameterSource parameter_source;
    std::optional<double> dividend_rate;
    friend bool operator==(const BrownianMotion&, const BrownianMotion&) = default;
  };
  // Mean reversion `lambda`; the source gives the factor's volatility.
  struct Lgm {
    double lambda = 0.0;
    GaussianParameterSource parameter_source;
    friend bool operator==(const Lgm&, const Lgm&) = default;
  };
  using Model = std::variant<HullWhite, BrownianMotion, Lgm>;

  ModelConfiguration(HullWhite model) : model_(std::move(model)) {}            // NOLINT: a model is a configuration
  ModelConfiguration(BrownianMotion model) : model_(std::move(model)) {}       // NOLINT
  ModelConfiguration(Lgm model) : model_(std::move(model)) {}                  // NOLINT

  const Model& model() const { return model_; }
  const HullWhite* hull_white() const { return std::get_if<HullWhite>(&model_); }
  const BrownianMotion* brownian_motion() const { return std::get_if<BrownianMotion>(&model_); }
  const Lgm* lgm() const { return std::get_if<Lgm>(&model_); }

  // A one-key object naming the model, {"HullWhite": {"alpha": .., "parameter_source": ..}},
  // {"BrownianMotion": {"parameter_source": .., "dividend_rate": ..}} or {"Lgm": {"lambda":
  // .., "parameter_source": ..}}. Keys are exact and any other is refused; only
  // "dividend_rate" may be left out or null. JSON text also takes a body as an array of
  // its values; a parsed JSON value and a dict take objects only.
  static ModelConfiguration read(RecordReader& r);
  // "HullWhite { alpha: 0.03, parameter_source: Fixed(...) }" and the like.
  std::string debug_string() const;

  friend bool operator==(const ModelConfiguration&, const ModelConfiguration&) = default;

 private:
  Model model_;
};

// The tagged form read() reads, every key written in field order, an absent dividend rate
// as null. JSON text writes a non-finite number as null.
JsonNode write_json(const GaussianRateModelParameters& parameters);
JsonNode write_json(const LognormalModelParameters& parameters);
JsonNode write_json(const GaussianParameterSource& source);
JsonNode write_json(const LognormalParameterSource& source);
JsonNode write_json(const ModelConfiguration& configuration);
// Compact JSON text.
std::string to_json_text(const ModelConfiguration& configuration);

}  // namespace corvane
