// VolatilitySurfaceConfiguration: one volatility surface (expiry by smile key) for the
// pricing context to build: the market index that keys it, the identifiers of its quotes,
// their convention, the smile axis and what lookups outside the nodes do. Read from JSON
// and Python dicts (unknown keys are refused) and written back.
//
//   auto config = read_json_text<VolatilitySurfaceConfiguration>(
//       R"({"market_index": {"FxPair": "EURUSD"}, "quotes": ["FxCall_EURUSD_6M_Absolute_1.1"]})");
#pragma once

#include <string>
#include <vector>

#include "indices/market_index.hpp"
#include "math/interpolation/extrapolation.hpp"
#include "volatility_indexing/smile_type.hpp"
#include "volatility_indexing/volatility_type.hpp"

namespace corvane {

class RecordReader;
struct JsonNode;

struct VolatilitySurfaceConfiguration {
  MarketIndex market_index;
  VolatilityType volatility_type = VolatilityType::Black;
  // Read and written as given; a surface is built only for Strike, which reads each quote
  // where its strike puts it (by strike, or by offset from the forward): the builder
  // refuses Delta and LogMoneyness, which nothing here turns a strike into.
  SmileType smile_type = SmileType::Strike;
  // In the order given, repeats included; the builder checks them, not the reader.
  std::vector<std::string> quotes;
  // A lookup outside the quoted nodes fails unless the configuration asks otherwise.
  ExtrapolationPolicy extrapolation_policy = ExtrapolationPolicy::Reject;

  // "market_index" and "quotes" are required; the other keys default as above. Also read
  // from an array of the five values in field order.
  static VolatilitySurfaceConfiguration read(RecordReader& r);

  friend bool operator==(const VolatilitySurfaceConfiguration&, const VolatilitySurfaceConfiguration&) = default;
};

// The five keys in field order; the dict form is this tree.
JsonNode write_json(const VolatilitySurfaceConfiguration& configuration);

}  // namespace corvane
