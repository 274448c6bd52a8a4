#include "math/interpolation/extrapolation.hpp"

#include <array>
#include <nlohmann/json.hpp>

#include "math/internal/variant_name.hpp"

namespace corvane {
namespace {

constexpr std::array<std::string_view, 2> kNames = {"Reject", "Flat"};

}  // namespace

std::string_view to_text(ExtrapolationPolicy policy) { return kNames[static_cast<std::size_t>(policy)]; }

ExtrapolationPolicy parse_extrapolation_policy(std::string_view text) {
  return static_cast<ExtrapolationPolicy>(read_variant_name(text, kNames));
}

void to_json(nlohmann::json& json, const ExtrapolationPolicy& policy) { json = to_text(policy); }

void from_json(const nlohmann::json& json, ExtrapolationPolicy& policy) {
  policy = static_cast<ExtrapolationPolicy>(read_variant_json(json, kNames));
}

}  // namespace corvane
