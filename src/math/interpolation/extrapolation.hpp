// ExtrapolationPolicy: what a volatility surface or cube does with a query outside its
// nodes. Reject gives no value; Flat clamps the coordinate to the nearest line of nodes.
// Written and read by variant name ("Reject", "Flat") in text and JSON.
//
//   const auto policy = parse_extrapolation_policy("Flat");
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string_view>

namespace corvane {

enum class ExtrapolationPolicy : std::uint8_t { Reject = 0, Flat = 1 };

std::string_view to_text(ExtrapolationPolicy policy);
// Exact, case-sensitive names; anything else throws CvError::Deserialization.
ExtrapolationPolicy parse_extrapolation_policy(std::string_view text);

void to_json(nlohmann::json& json, const ExtrapolationPolicy& policy);
// Reads "Flat" or {"Flat": null}.
void from_json(const nlohmann::json& json, ExtrapolationPolicy& policy);

}  // namespace corvane
