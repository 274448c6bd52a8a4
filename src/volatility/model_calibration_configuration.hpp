// ModelCalibrationConfiguration: what a model with a calibrated volatility calibrates to,
// a calibration source (a surface or cube of one market index) and a basket selecting
// instruments of it. Plain values: a copy shares nothing with its original.
//
//   auto c = read_json_text<ModelCalibrationConfiguration>(R"({"source":{"Surface":{"market_index":"SOFR"}}})");
//   c.calibration_basket == CalibrationBasket{};  // no filters, no strike
#pragma once

#include <string>

#include "volatility/calibration_basket.hpp"
#include "volatility/calibration_source.hpp"

namespace corvane {

class RecordReader;
struct JsonNode;

struct ModelCalibrationConfiguration {
  CalibrationSource source;
  CalibrationBasket calibration_basket;

  // An object with "source" (required) and "calibration_basket" (the default basket when
  // left out, but not null); in JSON also an array [source, calibration_basket].
  static ModelCalibrationConfiguration read(RecordReader& r);
  // "ModelCalibrationConfiguration { source: ..., calibration_basket: ... }".
  std::string debug_string() const;

  friend bool operator==(const ModelCalibrationConfiguration&, const ModelCalibrationConfiguration&) = default;
};

// {"source": {...}, "calibration_basket": {...}} with every key of the basket written.
JsonNode write_json(const ModelCalibrationConfiguration& configuration);

}  // namespace corvane
