// Reading a closed enumeration's variant name from a JSON value, in the record readers'
// wording: the name as a string, or an object whose only key is the name and whose
// value is null. The result is the position of the name in the list.
//
//   policy = static_cast<ExtrapolationPolicy>(read_variant_json(json, kNames));
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <span>
#include <string_view>

namespace corvane {

// Throws CvError::Deserialization for an unknown name or another shape.
std::size_t read_variant_name(std::string_view text, std::span<const std::string_view> names);
std::size_t read_variant_json(const nlohmann::json& json, std::span<const std::string_view> names);
std::size_t read_variant_json(const nlohmann::ordered_json& json, std::span<const std::string_view> names);

}  // namespace corvane
