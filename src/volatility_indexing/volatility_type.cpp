/*
 * Converts a VolatilityType to its name and back, from plain text or from a record.
 */
#include "volatility_indexing/volatility_type.hpp"

#include <string>

#include "utils/cv_error.hpp"
#include "utils/json_text.hpp"
#include "utils/record_reader.hpp"

namespace corvane {

std::string_view name(VolatilityType value) {
  switch (value) {
    case VolatilityType::Black: return "Black";
    case VolatilityType::Normal: return "Normal";
  }
  return "";
}

VolatilityType parse_volatility_type(std::string_view text) {
  // Matches against name() itself, so a new enumerator can be parsed only once it is also in
  // kAllVolatilityTypes.
  for (const VolatilityType value : kAllVolatilityTypes) {
    if (name(value) == text) return value;
  }
  throw CvError::invalid_value("Unknown volatility type: " + std::string(text));
}

JsonNode write_json(VolatilityType value) { return json_string(std::string(name(value))); }

VolatilityType read_value(RecordReader& r, std::type_identity<VolatilityType>) {
  // The order must follow the enumerators, since the position is cast to the enum: "Normal" at 1
  // is VolatilityType::Normal.
  static constexpr std::array<std::string_view, 2> names = {"Black", "Normal"};
  return static_cast<VolatilityType>(r.read_unit_variant(names));
}

}  // namespace corvane
