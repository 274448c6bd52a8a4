// CalibrationSource: where a model calibration takes its instruments from, the volatility
// surface or the volatility cube built for one market index.
//
//   auto source = read_json_text<CalibrationSource>(R"({"Cube":{"market_index":"SOFR"}})");
//   source.debug_string();  // "Cube { market_index: SOFR }"
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "indices/market_index.hpp"

namespace corvane {

class RecordReader;
struct JsonNode;

enum class CalibrationSourceKind : std::uint8_t { Surface, Cube };

struct CalibrationSource {
  CalibrationSourceKind kind;
  MarketIndex market_index;

  static CalibrationSource surface(MarketIndex index) { return {CalibrationSourceKind::Surface, std::move(index)}; }
  static CalibrationSource cube(MarketIndex index) { return {CalibrationSourceKind::Cube, std::move(index)}; }

  // A one-key object naming the variant, {"Surface": {"market_index": ...}}; the inner
  // record may be an array [market_index] in JSON. A bare "Surface" is refused, since both
  // variants carry an index.
  static CalibrationSource read(RecordReader& r);
  // "Surface { market_index: SOFR }", the index in its debug form.
  std::string debug_string() const;

  friend bool operator==(const CalibrationSource&, const CalibrationSource&) = default;
};

// {"Surface": {"market_index": ...}} or {"Cube": {...}}.
JsonNode write_json(const CalibrationSource& source);

}  // namespace corvane
