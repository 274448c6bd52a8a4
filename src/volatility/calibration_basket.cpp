/*
 * Reads a calibration basket from a record and writes it as JSON or debug text. A strike is read
 * through StrikeValue, which takes two spellings, but strike_json writes only the tagged one, so a
 * strike given as 0.03 is written as {"Absolute": 0.03}. Absent and empty lists stay distinct in
 * both outputs: null against [], None against Some([]).
 */
#include "volatility/calibration_basket.hpp"

#include <array>

#include "time/date_json.hpp"
#include "utils/json_text.hpp"
#include "utils/record_reader.hpp"

namespace corvane {
namespace {

// The order is tied to the case numbers in StrikeValue::read: 0 is Absolute, 1 is Atm and the
// default branch takes Relative, so a change of order here must be matched there.
constexpr std::array<VariantSpec, 3> kStrikeVariants = {{
    {"Absolute", VariantShape::Newtype},
    {"Atm", VariantShape::Unit},
    {"Relative", VariantShape::Newtype},
}};

// A strike in its tagged form, or a plain number for an absolute strike as a trade's strike
// takes it; read here rather than through a hook on Strike: the basket is the only record
// that holds one.
struct StrikeValue {
  Strike strike;

  static StrikeValue read(RecordReader& r) {
    // A bare number has no variant name, so it is taken here before read_variant looks for one.
    if (r.is_number()) return {Strike::absolute(r.read_double())};
    auto [variant, content] = r.read_variant(kStrikeVariants);
    switch (variant) {
      case 0: return {Strike::absolute(content.read_double())};
      case 1: return {Strike::atm()};
      default: return {Strike::relative(content.read_double())};
    }
  }
};

JsonNode strike_json(const Strike& strike) {
  const auto tagged = [&](std::string name) {
    JsonNode j = json_object();
    add_member(j, std::move(name), json_number(strike.value()));
    return j;
  };
  switch (strike.kind()) {
    case StrikeKind::Absolute: return tagged("Absolute");
    case StrikeKind::Atm: return json_string("Atm");
    case StrikeKind::Relative: return tagged("Relative");
  }
  // Reached only by a kind outside the enumeration, which is written as Atm.
  return json_string("Atm");
}

JsonNode periods_json(const std::optional<std::vector<Period>>& periods) {
  if (!periods) return json_null();
  JsonNode j = json_array();
  j.items.reserve(periods->size());
  for (const Period& period : *periods) j.items.push_back(write_json(period));
  return j;
}

std::string periods_debug(const std::optional<std::vector<Period>>& periods) {
  if (!periods) return "None";
  std::string text = "Some([";
  for (std::size_t i = 0; i < periods->size(); ++i) {
    if (i > 0) text += ", ";
    text += (*periods)[i].debug_string();
  }
  return text + "])";
}

}  // namespace

CalibrationBasket CalibrationBasket::read(RecordReader& r) {
  CalibrationBasket basket;
  // Read into a StrikeValue because that type carries the reading rule; it is copied to the basket
  // only when present, so a null or missing key leaves the basket without a strike.
  std::optional<StrikeValue> strike;
  r.read_struct("CalibrationBasket",
                {optional_field("expiries", basket.expiries), optional_field("tenors", basket.tenors),
                 optional_field("strike", strike)},
                UnknownFields::Reject);
  if (strike) basket.strike = strike->strike;
  return basket;
}

std::string CalibrationBasket::debug_string() const {
  return "CalibrationBasket { expiries: " + periods_debug(expiries) + ", tenors: " + periods_debug(tenors) +
         ", strike: " + (strike ? "Some(" + strike->debug_string() + ")" : std::string("None")) + " }";
}

JsonNode write_json(const CalibrationBasket& basket) {
  JsonNode j = json_object();
  add_member(j, "expiries", periods_json(basket.expiries));
  add_member(j, "tenors", periods_json(basket.tenors));
  add_member(j, "strike", basket.strike ? strike_json(*basket.strike) : json_null());
  return j;
}

}  // namespace corvane
