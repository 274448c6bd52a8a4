// ModelCalibrationConfiguration: what a model with a calibrated volatility calibrates to,
// a calibration source (a surface or cube of one market index) and a basket selecting
// instruments of it. Plain values: a copy shares nothing with its original.
//
//   auto c = read_json_text<ModelCalibrationConfiguration>(R"({"source":{"Surface":{"market_index":"SOFR"}}})");
//   c.calibration_basket == CalibrationBasket{};  // no filters, no strike
#pragma once

#include <string>
#include <vector>

#include "volatility/calibration_basket.hpp"
#include "volatility/calibration_source.hpp"

namespace corvane {

class RecordReader;
struct JsonNode;
struct VolatilityElementsView;

struct ModelCalibrationConfiguration {
  CalibrationSource source;
  CalibrationBasket calibration_basket;

  // An object with "source" (required) and "calibration_basket" (the default basket when
  // left out, but not null); in JSON also an array [source, calibration_basket].
  static ModelCalibrationConfiguration read(RecordReader& r);
  // "ModelCalibrationConfiguration { source: ..., calibration_basket: ... }".
  std::string debug_string() const;

  // The quote identifiers of the source's calibration instruments that the basket selects,
  // in the source's node order, repeats kept; the basket's strike plays no part. Every
  // identifier of the source is parsed and must carry the source's index, also those the
  // basket leaves out. Periods match only in both length and unit (12M is not 1Y); a
  // surface's instruments are matched on their index tenor, a cube's on their swap tenor.
  // Fails with the first of: NotFound "Volatility surface (cube) not found for index
  // {index}"; InvalidValue "Calibration source has no instrument identifiers. ..."; the
  // quote parser's error; InvalidValue "Calibration instrument {id} is a quote on {its
  // index}, not on {index}, the index of its calibration source: ..." (or "... names no
  // market index, ..."); NotFound "Calibration basket requests expiry {p}, but
  // the source volatility market contains no instrument at that expiry" (then the tenor
  // likewise); NotFound "Calibration basket has no instruments matching the requested
  // expiry and tenor filters"; NotFound "Calibration expiry {p} has no instrument matching
  // the requested tenor filter" (then the tenor likewise).
  std::vector<std::string> resolve_instrument_ids(const VolatilityElementsView& elements) const;

  friend bool operator==(const ModelCalibrationConfiguration&, const ModelCalibrationConfiguration&) = default;
};

// {"source": {...}, "calibration_basket": {...}} with every key of the basket written.
JsonNode write_json(const ModelCalibrationConfiguration& configuration);

}  // namespace corvane
