// VolatilityCubeConfiguration: one volatility cube (expiry by underlying tenor by smile key) for the
// pricing context to build: the market index that keys it, the identifiers of its quotes,
// their convention, the smile axis and what lookups outside the nodes do. Read from JSON
// and Python dicts (unknown keys are refused) and written back.
//
//   auto config = read_json_text<VolatilityCubeConfiguration>(
//       R"({"market_index": "SOFR", "quotes": ["Swaption_USD_SOFR_1Y_5Y_ATM_Normal"]})");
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

struct VolatilityCubeConfiguration {
  MarketIndex market_index;
  VolatilityType volatility_type = VolatilityType::Black;
  // Read and written as given; a cube is built only for Strike (see
  // VolatilitySurfaceConfiguration).
  SmileType smile_type = SmileType::Strike;
  // In the order given, repeats included; the builder checks them, not the reader.
  std::vector<std::string> quotes;
  // A lookup outside the quoted nodes fails unless the configuration asks otherwise.
  ExtrapolationPolicy extrapolation_policy = ExtrapolationPolicy::Reject;

  // "market_index" and "quotes" are required; the other keys default as above. Also read
  // from an array of the five values in field order.
  static VolatilityCubeConfiguration read(RecordReader& r);

  friend bool operator==(const VolatilityCubeConfiguration&, const VolatilityCubeConfiguration&) = default;
};

// The five keys in field order; the dict form is this tree.
JsonNode write_json(const VolatilityCubeConfiguration& configuration);

}  // namespace corvane
