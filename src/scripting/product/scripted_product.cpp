/*
 * Moves a scripted product between records, parsed events and JSON. ScriptedProduct::read, which
 * takes its events as ScriptEvent records, fills fields without parsing the payoff code. That
 * happens in event_stream, which validate runs first and whose result it drops, wanting just the
 * errors. write_json uses read's main field names, not the aliases, in the same order.
 */
#include "scripting/product/scripted_product.hpp"

#include "indices/index_currency.hpp"
#include "time/date_json.hpp"
#include "utils/cv_error.hpp"
#include "utils/json_text.hpp"
#include "utils/record_reader.hpp"

namespace corvane {

ScriptEvent ScriptEvent::read(RecordReader& r) {
  std::optional<Date> date;
  std::optional<std::string> code;
  r.read_struct("ScriptEvent",
                {required_field("date", date).alias("event_date"), required_field("code", code).alias("script")},
                UnknownFields::Reject);
  // Both fields are required, so these dereferences count on read_struct throwing when one is
  // missing.
  return {*date, std::move(*code)};
}

ScriptedProduct ScriptedProduct::read(RecordReader& r) {
  // Defaulted fields are bound straight to the members, so the initializers in the struct are the
  // defaults. Currency goes through an optional because its initializer, USD, would otherwise look
  // the same as a value that was read.
  ScriptedProduct p;
  std::optional<std::vector<ScriptEvent>> events;
  std::optional<Currency> currency;
  r.read_struct("ScriptedProduct",
                {defaulted_field("name", p.name).alias("identifier"), required_field("events", events),
                 required_field("currency", currency), defaulted_field("discount_index", p.discount_index),
                 defaulted_field("result_variable", p.result_variable), defaulted_field("models", p.models)},
                UnknownFields::Reject);
  p.events = std::move(*events);
  p.currency = *currency;
  return p;
}

EventStream ScriptedProduct::event_stream() const {
  if (events.empty()) throw CvError::invalid_value("a script must contain at least one event");
  std::vector<CodedEvent> coded;
  coded.reserve(events.size());
  // The order is kept as given; nothing here sorts by date.
  for (const ScriptEvent& e : events) coded.push_back({e.date, e.code});
  return EventStream::from_coded(coded);
}

void ScriptedProduct::validate() const {
  (void)event_stream();
  for (std::size_t i = 0; i < models.size(); ++i) {
    // An entry is compared with the earlier ones only, so a pair is met once and an entry never
    // meets itself: for three models, (1,0), (2,0), (2,1).
    for (std::size_t j = 0; j < i; ++j) {
      if (models[j].market_index == models[i].market_index) {
        throw CvError::invalid_value("duplicate script model for '" + models[i].market_index.to_string() + "'");
      }
    }
  }
  // The payments are in the script's currency and the discount index's factor is the one
  // the script simulates: a curve of another currency's flows would discount them at that
  // currency's rates.
  require_discount_index_of_currency(discount_index, "discount_index", currency, "currency",
                                     "ScriptedProduct '" + name + "'");
}

JsonNode write_json(const ScriptedProduct& product) {
  JsonNode events = json_array();
  // Appended in stored order, since two products with the same events in another order compare
  // unequal.
  for (const ScriptEvent& e : product.events) {
    JsonNode item = json_object();
    add_member(item, "date", json_string(e.date.to_str("%Y-%m-%d")));
    add_member(item, "code", json_string(e.code));
    events.items.push_back(std::move(item));
  }
  JsonNode models = json_array();
  for (const PricingModelConfiguration& entry : product.models) {
    JsonNode item = json_object();
    add_member(item, "market_index", write_json(entry.market_index));
    add_member(item, "model", write_json(entry.model));
    models.items.push_back(std::move(item));
  }
  JsonNode j = json_object();
  add_member(j, "name", json_string(product.name));
  add_member(j, "events", std::move(events));
  add_member(j, "currency", write_json(product.currency));
  add_member(j, "discount_index", product.discount_index ? write_json(*product.discount_index) : json_null());
  add_member(j, "result_variable", product.result_variable ? json_string(*product.result_variable) : json_null());
  add_member(j, "models", std::move(models));
  return j;
}

}  // namespace corvane
