/*
 * Converts the extrapolation policy to and from its name, in text and JSON, with every direction
 * going through one name table.
 */
#include "math/interpolation/extrapolation.hpp"

#include <array>
#include <string>

#include "utils/json_text.hpp"
#include "utils/variant_json.hpp"
#include "utils/record_reader.hpp"

namespace corvane {
namespace {

// The order must follow the enumerators' values, because index and policy are cast into each
// other: reading "Flat" finds index 1 and yields the policy whose value is 1.
constexpr std::array<std::string_view, 2> kNames = {"Reject", "Flat"};

}  // namespace

std::string_view to_text(ExtrapolationPolicy policy) { return kNames[static_cast<std::size_t>(policy)]; }

ExtrapolationPolicy parse_extrapolation_policy(std::string_view text) {
  return static_cast<ExtrapolationPolicy>(read_variant_name(text, kNames));
}

JsonNode write_json(ExtrapolationPolicy policy) { return json_string(std::string(to_text(policy))); }

ExtrapolationPolicy read_value(RecordReader& reader, std::type_identity<ExtrapolationPolicy>) {
  return static_cast<ExtrapolationPolicy>(reader.read_unit_variant(kNames));
}

}  // namespace corvane
