// The one reading and writing of the two volatility configuration records, which share
// their five fields and differ only in the name their reader's messages quote.
#pragma once

#include <optional>
#include <string_view>
#include <utility>

#include "utils/json_text.hpp"
#include "utils/record_reader.hpp"

namespace corvane::internal {

// Starts from a complete configuration and lets the record overwrite it, so a missing optional key
// keeps its default. Configuration must accept these five values in braces in this order.
template <class Configuration>
Configuration read_volatility_configuration(RecordReader& r, std::string_view name) {
  std::optional<MarketIndex> market_index;
  // SOFR only fills the slot until the required market index replaces it; Black, Strike and Reject
  // are real defaults that stay when their keys are missing.
  Configuration out{MarketIndex(MarketIndexKind::SOFR), VolatilityType::Black, SmileType::Strike, {},
                    ExtrapolationPolicy::Reject};
  // Optional, so that a missing list can be told from an empty one.
  std::optional<std::vector<std::string>> quotes;
  r.read_struct(name,
                {required_field("market_index", market_index), defaulted_field("volatility_type", out.volatility_type),
                 defaulted_field("smile_type", out.smile_type), required_field("quotes", quotes),
                 defaulted_field("extrapolation_policy", out.extrapolation_policy)},
                UnknownFields::Reject);
  out.market_index = std::move(*market_index);
  out.quotes = std::move(*quotes);
  return out;
}

// Writes all five keys, defaults included, under the names the reader accepts, which matters
// because the reader rejects unknown keys.
template <class Configuration>
JsonNode write_volatility_configuration(const Configuration& configuration) {
  JsonNode j = json_object();
  add_member(j, "market_index", write_json(configuration.market_index));
  add_member(j, "volatility_type", write_json(configuration.volatility_type));
  add_member(j, "smile_type", write_json(configuration.smile_type));
  add_member(j, "quotes", json_string_array(configuration.quotes));
  add_member(j, "extrapolation_policy", write_json(configuration.extrapolation_policy));
  return j;
}

}  // namespace corvane::internal
