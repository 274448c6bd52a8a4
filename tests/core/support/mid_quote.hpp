// A quote with a mid level alone, parsed from its identifier: the quotes the tests add to a
// store one by one.
//
//   store.add_quote(mid_quote("OIS_USD_SOFR_1Y", 0.0425));
#pragma once

#include <optional>
#include <string>

#include "quotes/quote.hpp"
#include "quotes/quote_details.hpp"

namespace corvane {

inline Quote mid_quote(const std::string& identifier, double mid) {
  return Quote{QuoteDetails::parse(identifier), QuoteLevels{mid, std::nullopt, std::nullopt}};
}

}  // namespace corvane
