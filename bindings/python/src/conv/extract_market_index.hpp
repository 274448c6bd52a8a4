// The market-index argument conversion: every Python parameter that names a market index
// takes a MarketIndex object, the name of an index without payload ("SOFR", exactly as in
// a record), or the tagged dict of a record ({"Equity": "ACME"}).
//
//   const MarketIndex index = extract_market_index(obj);
#pragma once

#include <pybind11/pytypes.h>

#include "indices/market_index.hpp"

namespace corvane {

// A bad name is "invalid market index '{text}': {reader message}", a bad dict "invalid market
// index: {reader message}", anything else "invalid market index: expected a MarketIndex,
// string, or native tagged dict, got {type}".
MarketIndex extract_market_index(pybind11::handle obj);

}  // namespace corvane
