// CalibrationBasket: which instruments of a calibration source a model calibrates to:
// optional lists of option expiries and of underlying tenors, and an optional strike rule
// the consumers apply to every pillar. A list that is present filters even when empty.
//
//   auto basket = read_json_text<CalibrationBasket>(R"({"expiries":["1Y","2Y"]})");
//   basket.tenors.has_value();  // false: every tenor passes
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "time/period.hpp"
#include "volatility_indexing/strike.hpp"

namespace corvane {

class RecordReader;
struct JsonNode;

struct CalibrationBasket {
  std::optional<std::vector<Period>> expiries;
  std::optional<std::vector<Period>> tenors;
  std::optional<Strike> strike;

  // An object with the optional keys "expiries", "tenors" (lists of period texts) and
  // "strike" ("Atm", {"Absolute": v}, {"Relative": v}, or v alone for {"Absolute": v}); null
  // reads as absent, any other
  // key is refused. In JSON also an array [expiries, tenors, strike], trailing ones
  // left off.
  static CalibrationBasket read(RecordReader& r);
  // "CalibrationBasket { expiries: Some([Period { length: 1, units: Years }]), tenors: None,
  // strike: Some(Absolute(0.01)) }".
  std::string debug_string() const;

  friend bool operator==(const CalibrationBasket&, const CalibrationBasket&) = default;
};

// Every key written, an absent value as null: {"expiries":["1Y"],"tenors":null,"strike":null}.
JsonNode write_json(const CalibrationBasket& basket);

}  // namespace corvane
