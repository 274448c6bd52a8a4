/*
 * Turns Compounding values into their names and back, for plain text, records and JSON. Both
 * directions share kNames: name indexes it by the enumerator's value, while parse_compounding and
 * read_value find a position in it and map that through kAllCompoundings.
 */
#include "rates/conventions/compounding.hpp"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "utils/cv_error.hpp"
#include "utils/record_reader.hpp"
#include "utils/utf8.hpp"

namespace corvane {
namespace {

// The order must match both the enumerators' values and kAllCompoundings. The size is tied to the
// latter, but two swapped names would still compile and be read and written wrongly.
constexpr std::array<std::string_view, kAllCompoundings.size()> kNames = {
    "Simple", "Compounded", "Continuous", "SimpleThenCompounded", "CompoundedThenSimple"};

std::optional<Compounding> find(std::string_view text) {
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    if (kNames[i] == text) return kAllCompoundings[i];
  }
  return std::nullopt;
}

}  // namespace

std::string_view name(Compounding compounding) { return kNames.at(static_cast<std::size_t>(compounding)); }

bool uses_frequency(Compounding compounding) {
  return compounding == Compounding::Compounded || compounding == Compounding::SimpleThenCompounded ||
         compounding == Compounding::CompoundedThenSimple;
}

Compounding read_value(RecordReader& r, std::type_identity<Compounding>) {
  return kAllCompoundings.at(r.read_unit_variant(kNames));
}

// The match is exact, case included: "Simple" parses, "simple" throws InvalidValue.
Compounding parse_compounding(std::string_view text) {
  if (const auto found = find(text)) return *found;
  throw CvError::invalid_value("Invalid compounding: " + utf8_lossy(text));
}

}  // namespace corvane

template <class BasicJson>
corvane::Compounding nlohmann::adl_serializer<corvane::Compounding>::from_json(const BasicJson& j) {
  // Converting to ordered_json first lets one reader serve both JSON types.
  return corvane::read_json_value<corvane::Compounding>(nlohmann::ordered_json(j));
}

template <class BasicJson>
void nlohmann::adl_serializer<corvane::Compounding>::to_json(BasicJson& j, corvane::Compounding compounding) {
  j = std::string(corvane::name(compounding));
}

// The template bodies are visible only here, so each JSON type callers use needs its instantiation
// below.
template corvane::Compounding nlohmann::adl_serializer<corvane::Compounding>::from_json(const nlohmann::json&);
template corvane::Compounding nlohmann::adl_serializer<corvane::Compounding>::from_json(const nlohmann::ordered_json&);
template void nlohmann::adl_serializer<corvane::Compounding>::to_json(nlohmann::json&, corvane::Compounding);
template void nlohmann::adl_serializer<corvane::Compounding>::to_json(nlohmann::ordered_json&, corvane::Compounding);
