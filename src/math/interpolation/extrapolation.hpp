// ExtrapolationPolicy: what a volatility surface or cube does with a query outside its
// nodes. Reject gives no value; Flat clamps the coordinate to the nearest line of nodes.
// Written and read by variant name ("Reject", "Flat") in text, JSON and records.
//
//   const auto policy = parse_extrapolation_policy("Flat");
#pragma once

#include <cstdint>
#include <string_view>
#include <type_traits>

namespace corvane {

class RecordReader;
struct JsonNode;

enum class ExtrapolationPolicy : std::uint8_t { Reject = 0, Flat = 1 };

std::string_view to_text(ExtrapolationPolicy policy);
// Exact, case-sensitive names; anything else throws CvError::Deserialization
// ("unknown variant `flat`, expected `Reject` or `Flat`").
ExtrapolationPolicy parse_extrapolation_policy(std::string_view text);

// Written as its name.
JsonNode write_json(ExtrapolationPolicy policy);
// The record reader's hook: the policy as a field of a record.
ExtrapolationPolicy read_value(RecordReader& reader, std::type_identity<ExtrapolationPolicy>);

}  // namespace corvane
