#include "utils/json_errors.hpp"

#include <charconv>
#include <nlohmann/json.hpp>

#include "utils/utf8.hpp"

namespace corvane {
namespace {

// Shortest round-trip text of a double, always with a decimal point or exponent, so
// that 1.0 reads "1.0" and not "1".
std::string float_text(double value) {
  char buffer[32];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, ec == std::errc() ? end : buffer);
  if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
  return text;
}

std::string backquoted(std::string_view name) {
  std::string text(1, '`');
  text.append(utf8_lossy(name)).push_back('`');
  return text;
}

template <class Json>
std::string describe(const Json& value) {
  switch (value.type()) {
    case nlohmann::detail::value_t::null: return "null";
    case nlohmann::detail::value_t::boolean:
      return value.template get<bool>() ? "boolean `true`" : "boolean `false`";
    case nlohmann::detail::value_t::number_integer:
      return "integer `" + std::to_string(value.template get<std::int64_t>()) + "`";
    case nlohmann::detail::value_t::number_unsigned:
      return "integer `" + std::to_string(value.template get<std::uint64_t>()) + "`";
    case nlohmann::detail::value_t::number_float:
      return "floating point `" + float_text(value.template get<double>()) + "`";
    case nlohmann::detail::value_t::string: return "string " + debug_quoted(value.template get_ref<const std::string&>());
    case nlohmann::detail::value_t::array: return "sequence";
    case nlohmann::detail::value_t::object: return "map";
    case nlohmann::detail::value_t::binary: return "byte array";
    case nlohmann::detail::value_t::discarded: return "discarded value";
  }
  return "value";
}

}  // namespace

std::string describe_json_value(const nlohmann::json& value) { return describe(value); }
std::string describe_json_value(const nlohmann::ordered_json& value) { return describe(value); }

CvError json_invalid_type(const nlohmann::json& value, std::string_view expected) {
  return json_invalid_type_text(describe(value), expected);
}

CvError json_invalid_type(const nlohmann::ordered_json& value, std::string_view expected) {
  return json_invalid_type_text(describe(value), expected);
}

CvError json_invalid_type_text(std::string_view unexpected, std::string_view expected) {
  return CvError::deserialization("invalid type: " + std::string(unexpected) + ", expected " +
                                  std::string(expected));
}

CvError json_invalid_value(std::string_view unexpected, std::string_view expected) {
  return CvError::deserialization("invalid value: " + std::string(unexpected) + ", expected " +
                                  std::string(expected));
}

CvError json_invalid_length(std::size_t length, std::string_view expected) {
  return CvError::deserialization("invalid length " + std::to_string(length) + ", expected " +
                                  std::string(expected));
}

CvError json_unknown_variant(std::string_view name, std::span<const std::string_view> accepted) {
  std::string text = "unknown variant " + backquoted(name) + ", ";
  if (accepted.empty()) {
    text += "there are no variants";
  } else if (accepted.size() == 1) {
    text += "expected " + backquoted(accepted[0]);
  } else if (accepted.size() == 2) {
    text += "expected " + backquoted(accepted[0]) + " or " + backquoted(accepted[1]);
  } else {
    text += "expected one of ";
    for (std::size_t i = 0; i < accepted.size(); ++i) {
      if (i > 0) text += ", ";
      text += backquoted(accepted[i]);
    }
  }
  return CvError::deserialization(std::move(text));
}

CvError json_missing_field(std::string_view name) {
  return CvError::deserialization("missing field " + backquoted(name));
}

}  // namespace corvane
