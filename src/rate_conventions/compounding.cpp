/*
 * Maps compounding rules to their names for text, records and JSON, with one name table behind
 * both directions. It also tells which rules depend on a payment frequency.
 */
#include "rate_conventions/compounding.hpp"

#include <optional>
#include <string>

#include "utils/cv_error.hpp"
#include "utils/json_text.hpp"
#include "utils/record_reader.hpp"
#include "utils/utf8.hpp"

namespace corvane {
namespace {

// Parallel to kAllCompoundings, whose size fixes the length here: find and read_value take a
// position in this table as an index into that one, and name() indexes by enumerator value, so all
// three orders must agree.
constexpr std::array<std::string_view, kAllCompoundings.size()> kNames = {
    "Simple", "Compounded", "Continuous", "SimpleThenCompounded", "CompoundedThenSimple"};

std::optional<Compounding> find(std::string_view text) {
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    if (kNames[i] == text) return kAllCompoundings[i];
  }
  return std::nullopt;
}

}  // namespace

// The checked at() throws std::out_of_range for a value outside the enum.
std::string_view name(Compounding compounding) { return kNames.at(static_cast<std::size_t>(compounding)); }

bool uses_frequency(Compounding compounding) {
  return compounding == Compounding::Compounded || compounding == Compounding::SimpleThenCompounded ||
         compounding == Compounding::CompoundedThenSimple;
}

Compounding read_value(RecordReader& r, std::type_identity<Compounding>) {
  return kAllCompoundings.at(r.read_unit_variant(kNames));
}

Compounding parse_compounding(std::string_view text) {
  if (const auto found = find(text)) return *found;
  throw CvError::invalid_value("Invalid compounding: " + utf8_lossy(text));
}

JsonNode write_json(Compounding compounding) { return json_string(std::string(name(compounding))); }

}  // namespace corvane
