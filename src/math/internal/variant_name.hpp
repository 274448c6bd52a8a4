// Reading the name of a closed enumeration from text or JSON, with the wording users see
// from every record reader ("unknown variant `Foo`, expected `Reject` or `Flat`"). The
// result is the position of the name in the list.
//
//   const auto index = read_variant_json(json, kPolicyNames);
#pragma once

#include <cstddef>
#include <nlohmann/json_fwd.hpp>
#include <span>
#include <string_view>

namespace corvane {

// Throws CvError::Deserialization for a text that is none of the names (exact case).
std::size_t read_variant_name(std::string_view text, std::span<const std::string_view> names);

// Accepts the name as a JSON string or as an object with the name as its only key and
// null as its value; any other shape throws CvError::Deserialization.
std::size_t read_variant_json(const nlohmann::json& json, std::span<const std::string_view> names);

}  // namespace corvane
