/*
 * Reads one yield curve's settings from a record and writes them back, with no checks here beyond
 * those of the reader.
 */
#include "rates/curve_configuration.hpp"

#include <optional>

#include "utils/json_text.hpp"
#include "utils/record_reader.hpp"

namespace corvane {

CurveConfiguration CurveConfiguration::read(RecordReader& r) {
  std::optional<MarketIndex> market_index;
  // The same defaults as the struct's member initialisers; the two sets must stay in step.
  DayCounter day_counter = DayCounter::Actual360;
  Interpolator interpolator = Interpolator::LogLinear;
  bool enable_extrapolation = true;
  std::vector<std::string> quotes;
  r.read_struct("CurveConfiguration",
                {required_field("market_index", market_index), defaulted_field("day_counter", day_counter),
                 defaulted_field("interpolator", interpolator),
                 defaulted_field("enable_extrapolation", enable_extrapolation), defaulted_field("quotes", quotes)},
                UnknownFields::Reject);
  // Filled by position, in the members' declaration order.
  return {std::move(*market_index), day_counter, interpolator, enable_extrapolation, std::move(quotes)};
}

// Since read rejects unknown keys, a key added here must be added there too, or written records
// could not be read back.
JsonNode write_json(const CurveConfiguration& configuration) {
  JsonNode j = json_object();
  add_member(j, "market_index", write_json(configuration.market_index));
  add_member(j, "day_counter", write_json(configuration.day_counter));
  add_member(j, "interpolator", write_json(configuration.interpolator));
  add_member(j, "enable_extrapolation", json_bool(configuration.enable_extrapolation));
  add_member(j, "quotes", json_string_array(configuration.quotes));
  return j;
}

}  // namespace corvane
