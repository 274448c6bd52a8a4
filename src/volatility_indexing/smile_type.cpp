/*
 * Converts a SmileType to its name and back for records.
 */
#include "volatility_indexing/smile_type.hpp"

#include <string>

#include "utils/json_text.hpp"
#include "utils/record_reader.hpp"

namespace corvane {

std::string_view name(SmileType value) {
  switch (value) {
    case SmileType::Strike: return "Strike";
    case SmileType::Delta: return "Delta";
    case SmileType::LogMoneyness: return "LogMoneyness";
  }
  return "";
}

JsonNode write_json(SmileType value) { return json_string(std::string(name(value))); }

SmileType read_value(RecordReader& r, std::type_identity<SmileType>) {
  // The position found here is cast straight to the enum, so the order must match the enumerators:
  // "Delta" at 1 becomes SmileType::Delta.
  static constexpr std::array<std::string_view, 3> names = {"Strike", "Delta", "LogMoneyness"};
  return static_cast<SmileType>(r.read_unit_variant(names));
}

}  // namespace corvane
