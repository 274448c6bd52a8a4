/*
 * Looks a name up in the caller's list and returns its index. A JSON value is first reduced to a
 * string, either itself or the single key of an object, and then takes the same lookup as plain
 * text, so an unknown name gets the same error by either route. The helpers only word the errors.
 */
#include "math/internal/variant_name.hpp"

#include <nlohmann/json.hpp>
#include <string>

#include "math/internal/number_text.hpp"
#include "utils/cv_error.hpp"

namespace corvane {
namespace {

// Two names are joined by "or"; three read "one of `A`, `B`, `C`".
std::string expected_names(std::span<const std::string_view> names) {
  const auto quoted = [](std::string_view name) { return "`" + std::string(name) + "`"; };
  if (names.size() == 1) return quoted(names[0]);
  if (names.size() == 2) return quoted(names[0]) + " or " + quoted(names[1]);
  std::string text = "one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += ", ";
    text += quoted(names[i]);
  }
  return text;
}

std::string describe(const nlohmann::json& json) {
  switch (json.type()) {
    case nlohmann::json::value_t::null: return "unit value";
    case nlohmann::json::value_t::boolean: return json.get<bool>() ? "boolean `true`" : "boolean `false`";
    case nlohmann::json::value_t::number_integer: return "integer `" + std::to_string(json.get<std::int64_t>()) + "`";
    // The JSON parser stores integers without a minus sign as unsigned, so 2^64 - 1 prints in full
    // here, where a signed read would give -1.
    case nlohmann::json::value_t::number_unsigned:
      return "integer `" + std::to_string(json.get<std::uint64_t>()) + "`";
    case nlohmann::json::value_t::number_float: return "floating point `" + number_text(json.get<double>()) + "`";
    // dump() keeps the JSON quotes and escapes, so the text Foo is shown as string "Foo".
    case nlohmann::json::value_t::string: return "string " + json.dump();
    case nlohmann::json::value_t::array: return "sequence";
    case nlohmann::json::value_t::object: return "map";
    default: return "value";
  }
}

}  // namespace

std::size_t read_variant_name(std::string_view text, std::span<const std::string_view> names) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == text) return i;
  }
  throw CvError::deserialization("unknown variant `" + std::string(text) + "`, expected " + expected_names(names));
}

std::size_t read_variant_json(const nlohmann::json& json, std::span<const std::string_view> names) {
  if (json.is_string()) return read_variant_name(json.get_ref<const std::string&>(), names);
  if (json.is_object()) {
    // This also rejects an empty object, whose begin() below would have no entry to read.
    if (json.size() != 1) throw CvError::deserialization("invalid value: map, expected map with a single key");
    const auto entry = json.begin();
    // The key is looked up before the body is examined, so an object with an unknown name and a
    // payload reports the name.
    const std::size_t index = read_variant_name(entry.key(), names);
    // A variant without data carries null as its body; anything else is a payload it cannot take.
    if (!entry.value().is_null()) {
      throw CvError::deserialization("invalid type: " + describe(entry.value()) + ", expected unit variant");
    }
    return index;
  }
  throw CvError::deserialization("invalid type: " + describe(json) + ", expected string or map");
}

}  // namespace corvane
