#include "time/date_json.hpp"

#include <nlohmann/json.hpp>

#include <array>

#include "utils/cv_error.hpp"
#include "utils/json_errors.hpp"
#include "utils/record_reader.hpp"

namespace corvane {
namespace {

// The shared JSON messages are written over nlohmann::json; an ordered document is
// converted only on the error path.
template <typename Json>
CvError invalid_type(const Json& j, std::string_view expected) {
  return json_invalid_type(nlohmann::json(j), expected);
}

template <typename Json>
const std::string& require_string(const Json& j, std::string_view expected) {
  if (!j.is_string()) throw invalid_type(j, expected);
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

template <std::size_t N>
std::array<std::string_view, N> names_of(const std::array<Frequency, N>& variants) {
  std::array<std::string_view, N> names{};
  for (std::size_t i = 0; i < N; ++i) names[i] = name(variants[i]);
  return names;
}

}  // namespace

// An enumeration written by name: its name as a string, or a one-key object naming it
// whose value is null. Returns the index of the name.
template <typename Json>
std::size_t read_unit_variant_json(const Json& j, std::span<const std::string_view> names) {
  auto by_name = [&](std::string_view text) {
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i] == text) return i;
    }
    throw json_unknown_variant(text, names);
  };
  if (j.is_string()) return by_name(j.template get_ref<const std::string&>());
  if (!j.is_object()) throw invalid_type(j, "string or map");
  if (j.size() != 1) throw json_invalid_value("map", "map with a single key");
  const auto it = j.begin();
  const std::size_t index = by_name(it.key());
  if (!it.value().is_null()) throw invalid_type(it.value(), "unit variant");
  return index;
}
template std::size_t read_unit_variant_json(const nlohmann::json&, std::span<const std::string_view>);
template std::size_t read_unit_variant_json(const nlohmann::ordered_json&, std::span<const std::string_view>);

namespace {

template <typename Json>
Frequency read_frequency(const Json& j) {
  static const auto names = names_of(kAllFrequencies);
  return kAllFrequencies[read_unit_variant_json(j, names)];
}

}  // namespace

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

Period read_value(RecordReader& reader, std::type_identity<Period>) {
  std::string text;
  try {
    text = reader.read_string();
  } catch (const CvError&) {
    // Python objects keep the reader's own wording of a wrong kind.
    if (reader.source() == RecordSource::PythonDict) throw;
    reader.fail_invalid_type("a string in the format like 1Y or 1Y6M");
  }
  try {
    return Period::parse(text);
  } catch (const CvError& e) {
    reader.fail(e.text());
  }
}

Frequency read_value(RecordReader& reader, std::type_identity<Frequency>) {
  static const auto names = names_of(kAllFrequencies);
  return kAllFrequencies[reader.read_unit_variant(names)];
}

void to_json(nlohmann::json& j, BusinessDayConvention c) { j = std::string(name(c)); }
void to_json(nlohmann::ordered_json& j, BusinessDayConvention c) { j = std::string(name(c)); }
void to_json(nlohmann::json& j, DateGenerationRule rule) { j = std::string(name(rule)); }
void to_json(nlohmann::ordered_json& j, DateGenerationRule rule) { j = std::string(name(rule)); }

}  // namespace corvane
