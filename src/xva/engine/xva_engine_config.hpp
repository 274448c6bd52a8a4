// The model half of an XVA run: which curves are simulated with which LGM rate models,
// which exchange rates with which FX models, how many paths, the seed and the spacing of
// the exposure dates. Credit, funding and collateral inputs are per client (CsaTerms).
// Reading checks only the form; what is valid is decided when the engine is built
// (validate(), then the engine's own checks against the market).
//
//   auto config = read_json_text<XvaEngineConfig>(
//       R"({"model_configs": [], "n_paths": 1000, "seed": 42, "frequency": "Monthly"})");
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "currencies/currency.hpp"
#include "indices/market_index.hpp"
#include "models/model_configuration.hpp"
#include "time/conventions.hpp"

namespace corvane {

class RecordReader;

// One LGM rate model for one simulated curve. With `driver` the curve is derived: it
// inherits the dynamics of the driver's model and has neither lambda nor a source.
struct LgmModelConfig {
  MarketIndex market_index;
  std::optional<double> lambda;
  std::optional<GaussianParameterSource> parameter_source;
  std::optional<MarketIndex> driver;

  // "market_index" required; other keys are refused.
  static LgmModelConfig read(RecordReader& r);
};

// The FX model of `foreign_currency` against the pricing context's base currency.
struct FxModelConfig {
  Currency foreign_currency;
  double fx_vol = 0.0;
  double rho = 0.0;  // the FX rate's correlation with the domestic rate factor (xva/engine/fx_correlation.hpp)

  // "foreign_currency" and "fx_vol" required, "rho" 0 by default; other keys are refused.
  static FxModelConfig read(RecordReader& r);
};

struct XvaEngineConfig {
  std::vector<LgmModelConfig> model_configs;
  std::vector<FxModelConfig> fx_configs;
  std::uint64_t n_paths = 0;
  std::uint64_t seed = 0;
  Frequency frequency = Frequency::Monthly;

  // "fx_configs" defaults to empty, the other keys are required; other keys are refused.
  static XvaEngineConfig read(RecordReader& r);

  // What an engine is built from, checked before anything is read from the market; the
  // first failure is an InvalidValue:
  // - "XVA n_paths must be positive";
  // - a frequency without a date step ("XVA exposure frequency Once has no date step; use
  //   one of Daily, ..., Annual"): Once and NoFrequency would lay out only the evaluation
  //   date and the horizon, where nothing is exposed, and OtherFrequency names no step;
  // - one curve or one FX currency given two models ("duplicate LgmModelConfig for
  //   'SOFR'", "duplicate FxModelConfig for 'EUR'"), which would keep one and drop the other;
  // - an FX volatility not finite or negative ("FxModelConfig for EUR: fx_vol must be
  //   finite and non-negative, got -0.09"): a negative one acts as a flipped rho.
  void validate() const;
};

}  // namespace corvane
