// CurveConfiguration: one yield curve for the bootstrapper to build: the market index that
// keys it, the identifiers of its calibrating quotes, and the day counter, interpolator
// and extrapolation of the built curve. Read from JSON and Python dicts (unknown keys are
// refused, so a misspelt key never silently takes a default) and written back.
//
//   auto config = read_json_text<CurveConfiguration>(R"({"market_index": "SOFR", "quotes": ["OIS_SOFR_1Y"]})");
#pragma once

#include <string>
#include <vector>

#include "indices/market_index.hpp"
#include "math/interpolation/interpolator.hpp"
#include "time/day_counter.hpp"

namespace corvane {

class RecordReader;
struct JsonNode;

struct CurveConfiguration {
  MarketIndex market_index;
  DayCounter day_counter = DayCounter::Actual360;
  Interpolator interpolator = Interpolator::LogLinear;
  bool enable_extrapolation = true;
  // In the order given, repeats included; nothing checks here that they parse or exist.
  std::vector<std::string> quotes;

  // "market_index" is required; the other keys default as above.
  static CurveConfiguration read(RecordReader& r);

  friend bool operator==(const CurveConfiguration&, const CurveConfiguration&) = default;
};

// Written as the record CurveConfiguration::read reads, the five keys in declaration order.
JsonNode write_json(const CurveConfiguration& configuration);

}  // namespace corvane

