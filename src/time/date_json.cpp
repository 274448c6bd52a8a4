#include "time/date_json.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <charconv>

#include "utils/cv_error.hpp"

namespace corvane {
namespace {

template <typename Json>
std::string describe(const Json& j) {
  switch (j.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::boolean: return j.template get<bool>() ? "boolean `true`" : "boolean `false`";
    case nlohmann::json::value_t::number_integer:
      return "integer `" + std::to_string(j.template get<std::int64_t>()) + "`";
    case nlohmann::json::value_t::number_unsigned:
      return "integer `" + std::to_string(j.template get<std::uint64_t>()) + "`";
    case nlohmann::json::value_t::number_float: {
      std::array<char, 64> buf{};
      const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), j.template get<double>());
      return "floating point `" + std::string(buf.data(), r.ptr) + "`";
    }
    case nlohmann::json::value_t::string:
      return "string " + nlohmann::json(j.template get<std::string>()).dump();
    case nlohmann::json::value_t::array: return "sequence";
    case nlohmann::json::value_t::object: return "map";
    default: return "value";
  }
}

template <typename Json>
const std::string& require_string(const Json& j, std::string_view expected) {
  if (!j.is_string()) throw CvError::deserialization(json_type_error(j, expected));
  return j.template get_ref<const std::string&>();
}

template <typename Json>
Date read_date(const Json& j) {
  const std::string& text = require_string(j, "a formatted date string");
  try {
    return Date::parse(text, "%Y-%m-%d");
  } catch (const CvError& e) {
    throw CvError::deserialization(e.text());
  }
}

template <typename Json>
Period read_period(const Json& j) {
  const std::string& text = require_string(j, "a string in the format like 1Y or 1Y6M");
  try {
    return Period::parse(text);
  } catch (const CvError& e) {
    throw CvError::deserialization(e.text());
  }
}

template <typename Json>
Frequency read_frequency(const Json& j) {
  std::array<std::string_view, kAllFrequencies.size()> names{};
  for (std::size_t i = 0; i < names.size(); ++i) names[i] = name(kAllFrequencies[i]);
  auto by_name = [&](std::string_view text) {
    for (Frequency f : kAllFrequencies) {
      if (name(f) == text) return f;
    }
    throw CvError::deserialization(unknown_variant_error(text, names));
  };
  if (j.is_string()) return by_name(j.template get_ref<const std::string&>());
  if (!j.is_object()) throw CvError::deserialization(json_type_error(j, "string or map"));
  if (j.size() != 1) throw CvError::deserialization("invalid value: map, expected map with a single key");
  const auto it = j.begin();
  const Frequency f = by_name(it.key());
  if (!it.value().is_null()) throw CvError::deserialization(json_type_error(it.value(), "unit variant"));
  return f;
}

}  // namespace

std::string json_type_error(const nlohmann::ordered_json& found, std::string_view expected) {
  return "invalid type: " + describe(found) + ", expected " + std::string(expected);
}

std::string json_type_error(const nlohmann::json& found, std::string_view expected) {
  return "invalid type: " + describe(found) + ", expected " + std::string(expected);
}

std::string unknown_variant_error(std::string_view text, std::span<const std::string_view> names) {
  std::string out = "unknown variant `" + std::string(text) + "`, expected one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    out.append("`").append(names[i]).append("`");
  }
  return out;
}

void to_json(nlohmann::json& j, const Date& date) { j = date.to_string(); }
void to_json(nlohmann::ordered_json& j, const Date& date) { j = date.to_string(); }
void from_json(const nlohmann::json& j, Date& date) { date = read_date(j); }
void from_json(const nlohmann::ordered_json& j, Date& date) { date = read_date(j); }

void to_json(nlohmann::json& j, const Period& period) { j = period.to_string(); }
void to_json(nlohmann::ordered_json& j, const Period& period) { j = period.to_string(); }
void from_json(const nlohmann::json& j, Period& period) { period = read_period(j); }
void from_json(const nlohmann::ordered_json& j, Period& period) { period = read_period(j); }

void to_json(nlohmann::json& j, Frequency frequency) { j = std::string(name(frequency)); }
void to_json(nlohmann::ordered_json& j, Frequency frequency) { j = std::string(name(frequency)); }
void from_json(const nlohmann::json& j, Frequency& frequency) { frequency = read_frequency(j); }
void from_json(const nlohmann::ordered_json& j, Frequency& frequency) { frequency = read_frequency(j); }

void to_json(nlohmann::json& j, BusinessDayConvention c) { j = std::string(name(c)); }
void to_json(nlohmann::ordered_json& j, BusinessDayConvention c) { j = std::string(name(c)); }
void to_json(nlohmann::json& j, DateGenerationRule rule) { j = std::string(name(rule)); }
void to_json(nlohmann::ordered_json& j, DateGenerationRule rule) { j = std::string(name(rule)); }

}  // namespace corvane
