// ScriptedProduct: the description of a scripted product as users write it: a name, dated
// events carrying payoff code, the product's currency, and optionally its discount index,
// the variable that is its result and the rate models of the indices it simulates. Read
// from dicts and JSON, checked when read (every event parses, one model per index), and
// valued by evaluate_scripted_product.
//
//   const auto product = read_json_text<ScriptedProduct>(R"({"events": [{"date": "2026-01-15", "code": "pays 1;"}], "currency": "USD"})");
//   product.validate();
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "context/pricer_configuration.hpp"
#include "currencies/currency.hpp"
#include "indices/market_index.hpp"
#include "scripting/nodes/event.hpp"
#include "time/date.hpp"

namespace corvane {

class RecordReader;
struct JsonNode;

struct ScriptEvent {
  Date date;
  std::string code;

  // {"date" or "event_date", "code" or "script"}, or [date, code] in JSON.
  static ScriptEvent read(RecordReader& r);
  friend bool operator==(const ScriptEvent&, const ScriptEvent&) = default;
};

struct ScriptedProduct {
  std::string name = "script";
  std::vector<ScriptEvent> events;
  Currency currency = Currency::USD;
  std::optional<MarketIndex> discount_index;
  std::optional<std::string> result_variable;
  std::vector<PricingModelConfiguration> models;

  // Keys in field order, "identifier" standing for "name"; JSON text also takes an array of
  // three to six values in that order.
  static ScriptedProduct read(RecordReader& r);

  // The events parsed in their order: InvalidValue "a script must contain at least one
  // event", or the parser's error in "parsing script event dated {date}".
  EventStream event_stream() const;
  // The events parse, then no index has two models: InvalidValue "duplicate script model
  // for '{index}'", then the discount index is a curve of the currency's flows: InvalidValue
  // "ScriptedProduct '{name}' discount_index SOFR is a USD rate, but currency is EUR, ..."
  // (require_discount_index_of_currency).
  void validate() const;

  friend bool operator==(const ScriptedProduct&, const ScriptedProduct&) = default;
};

// Every field in declaration order, the optional ones as null when absent.
JsonNode write_json(const ScriptedProduct& product);

}  // namespace corvane
