// One quote of a volatility surface or cube configuration read as a node: the checks both
// builders make, in their order, with the noun ("surface" or "cube") their texts carry.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "indices/market_index.hpp"
#include "quotes/level.hpp"
#include "time/period.hpp"
#include "volatility_indexing/volatility_type.hpp"

namespace corvane {
class QuoteStore;
}

namespace corvane::internal {

struct VolatilityQuoteNode {
  double volatility;
  Period expiry;
  std::optional<Period> tenor;  // read for cubes only
  double key;
};

// `noun` is "surface" or "cube"; a cube's quotes must also carry a tenor. A quote that names
// its volatility type must name `configured_type`.
VolatilityQuoteNode read_volatility_quote_node(const QuoteStore& quotes, const std::string& identifier, Level level,
                                               const MarketIndex& index, VolatilityType configured_type,
                                               std::string_view noun);

}  // namespace corvane::internal
