/*
 * Gives a Strike its debug text and its record form, and reads the record back. Writing switches
 * on the strike's kind, while reading switches on a position in kVariants, so the two sides have
 * to agree on names and shapes.
 */
#include "volatility_indexing/strike.hpp"

#include <array>
#include <cmath>

#include "utils/json_text.hpp"
#include "utils/number_text.hpp"
#include "utils/record_reader.hpp"

namespace corvane {
namespace {

// Order matters: read_value takes 0 as Absolute and 2 as Relative, and lets 1, Atm, fall to its
// default case.
constexpr std::array<VariantSpec, 3> kVariants = {
    VariantSpec{"Absolute", VariantShape::Newtype}, VariantSpec{"Atm", VariantShape::Unit},
    VariantSpec{"Relative", VariantShape::Newtype}};

// JSON has no NaN or infinity, hence the null: a Relative strike of NaN becomes {"Relative":
// null}.
JsonNode tagged(std::string name, double value) {
  JsonNode j = json_object();
  add_member(j, std::move(name), std::isfinite(value) ? json_number(value) : json_null());
  return j;
}

}  // namespace

std::string Strike::debug_string() const {
  switch (kind_) {
    case StrikeKind::Absolute: return "Absolute(" + pointed_number_text(value_) + ")";
    case StrikeKind::Atm: return "Atm";
    case StrikeKind::Relative: return "Relative(" + pointed_number_text(value_) + ")";
  }
  return "Atm";
}

std::string debug_string(const std::optional<Strike>& strike) {
  return strike ? "Some(" + strike->debug_string() + ")" : "None";
}

JsonNode write_json(const Strike& strike) {
  switch (strike.kind()) {
    case StrikeKind::Absolute: return tagged("Absolute", strike.value());
    case StrikeKind::Atm: return json_string("Atm");
    case StrikeKind::Relative: return tagged("Relative", strike.value());
  }
  return json_string("Atm");
}

JsonNode write_json(const std::optional<Strike>& strike) { return strike ? write_json(*strike) : json_null(); }

Strike read_value(RecordReader& r, std::type_identity<Strike>) {
  // `content` is read only for the two variants that carry a number.
  auto [variant, content] = r.read_variant(kVariants);
  switch (variant) {
    case 0: return Strike::absolute(content.read_double());
    case 2: return Strike::relative(content.read_double());
    default: return Strike::atm();
  }
}

}  // namespace corvane
