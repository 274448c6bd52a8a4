#include "utils/variant_json.hpp"

#include <nlohmann/json.hpp>

#include "utils/json_errors.hpp"

namespace corvane {
namespace {

template <class Json>
std::size_t read_from(const Json& json, std::span<const std::string_view> names) {
  if (json.is_string()) return read_variant_name(json.template get_ref<const std::string&>(), names);
  if (json.is_object()) {
    if (json.size() != 1) throw json_invalid_value("map", "map with a single key");
    const auto entry = json.begin();
    const std::size_t index = read_variant_name(entry.key(), names);
    // A variant without data carries null as its body; anything else is a payload it cannot take.
    if (!entry.value().is_null()) throw json_invalid_type(nlohmann::json(entry.value()), "unit variant");
    return index;
  }
  throw json_invalid_type(nlohmann::json(json), "string or map");
}

}  // namespace

std::size_t read_variant_name(std::string_view text, std::span<const std::string_view> names) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == text) return i;
  }
  throw json_unknown_variant(text, names);
}

std::size_t read_variant_json(const nlohmann::json& json, std::span<const std::string_view> names) {
  return read_from(json, names);
}

std::size_t read_variant_json(const nlohmann::ordered_json& json, std::span<const std::string_view> names) {
  return read_from(json, names);
}

}  // namespace corvane
