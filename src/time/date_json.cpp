#include "time/date_json.hpp"

#include <array>
#include <cstddef>
#include <string>

#include "utils/cv_error.hpp"
#include "utils/json_text.hpp"
#include "utils/record_reader.hpp"

namespace corvane {
namespace {

template <std::size_t N>
std::array<std::string_view, N> names_of(const std::array<Frequency, N>& variants) {
  std::array<std::string_view, N> names{};
  for (std::size_t i = 0; i < N; ++i) names[i] = name(variants[i]);
  return names;
}

}  // namespace

JsonNode write_json(const Date& date) { return json_string(date.to_string()); }
JsonNode write_json(const Period& period) { return json_string(period.to_string()); }
JsonNode write_json(Frequency frequency) { return json_string(std::string(name(frequency))); }
JsonNode write_json(BusinessDayConvention convention) { return json_string(std::string(name(convention))); }
JsonNode write_json(DateGenerationRule rule) { return json_string(std::string(name(rule))); }

// A record holds several dates (a trade date, a start, an end), and neither a parse error nor
// a kind names which one failed, so the message leads with the field's key path.
Date read_value(RecordReader& reader, std::type_identity<Date>) {
  if (!reader.is_string()) {
    // An object holding a key twice is named as such before its kind.
    (void)reader.read_json_tree();
    reader.fail_invalid_type_in_field("a formatted date string");
  }
  const std::string text = reader.read_string();
  try {
    return Date::parse(text, "%Y-%m-%d");
  } catch (const CvError& e) {
    reader.fail_in_field(e.text());
  }
}

Period read_value(RecordReader& reader, std::type_identity<Period>) {
  // Python objects keep the reader's own wording of a wrong kind.
  if (!reader.is_string() && reader.source() != RecordSource::PythonDict) {
    reader.fail_invalid_type("a string in the format like 1Y or 1Y6M");
  }
  const std::string text = reader.read_string();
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

Date read_key_value(std::string_view key, std::type_identity<Date>) { return Date::parse(key, "%Y-%m-%d"); }

}  // namespace corvane
