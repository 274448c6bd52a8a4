/*
 * Reads, checks and writes the settings of one credit curve. The read path fills locals from the
 * record, assembles the struct and validates it before handing it back, so a record with a bad
 * recovery or a mismatched discount index never yields a configuration. The write path emits the
 * fields as they stand, without validating them.
 */
#include "rates/credit_curve_configuration.hpp"

#include <optional>
#include <string>

#include "indices/index_currency.hpp"
#include "time/date_json.hpp"
#include "utils/cv_error.hpp"
#include "utils/json_text.hpp"
#include "utils/number_text.hpp"
#include "utils/record_reader.hpp"

namespace corvane {

CreditCurveConfiguration CreditCurveConfiguration::read(RecordReader& r) {
  std::optional<MarketIndex> market_index;
  std::optional<Currency> currency;
  std::optional<MarketIndex> discount_index;
  std::optional<double> recovery;
  // These defaults repeat the member initialisers in the struct; change both together, or a record
  // that omits a key will differ from a configuration built in code.
  DayCounter day_counter = DayCounter::Actual360;
  Frequency premium_frequency = Frequency::Quarterly;
  Interpolator interpolator = Interpolator::LogLinear;
  bool enable_extrapolation = true;
  std::vector<std::string> quotes;
  r.read_struct("CreditCurveConfiguration",
                {required_field("market_index", market_index), required_field("currency", currency),
                 required_field("discount_index", discount_index), required_field("recovery", recovery),
                 defaulted_field("day_counter", day_counter), defaulted_field("premium_frequency", premium_frequency),
                 defaulted_field("interpolator", interpolator),
                 defaulted_field("enable_extrapolation", enable_extrapolation), defaulted_field("quotes", quotes)});
  // Aggregate initialisation goes by position, so this list must follow the declaration order of
  // the members.
  CreditCurveConfiguration configuration{std::move(*market_index), *currency,     std::move(*discount_index),
                                         *recovery,                day_counter,   premium_frequency,
                                         interpolator,             enable_extrapolation, std::move(quotes)};
  // Building the aggregate checks nothing by itself, so code that fills the struct directly has to
  // call validate too.
  configuration.validate();
  return configuration;
}

void CreditCurveConfiguration::validate() const {
  const std::string owner = "CreditCurveConfiguration " + market_index.to_string();
  require_discount_index_of_currency(discount_index, "discount_index", currency, "currency", owner);
  // Written so that a NaN recovery fails too.
  if (recovery >= 0.0 && recovery < 1.0) return;
  std::string text = owner + " recovery must be in [0, 1), got " + display_number_text(recovery);
  // A recovery of 40 gets the hint "40 % is 0.4". Exactly 1, a negative value, anything above 100
  // and NaN are refused without it, as they do not read as a percentage.
  if (recovery > 1.0 && recovery <= 100.0) {
    text += ": a recovery is a fraction of the notional, so " + display_number_text(recovery) + " % is " +
            rounded_number_text(recovery / 100.0, 6);
  }
  throw CvError::invalid_value(std::move(text));
}

// Every key is written, even one at its default, so the record keeps its meaning if read's
// defaults change.
JsonNode write_json(const CreditCurveConfiguration& configuration) {
  JsonNode j = json_object();
  add_member(j, "market_index", write_json(configuration.market_index));
  add_member(j, "currency", write_json(configuration.currency));
  add_member(j, "discount_index", write_json(configuration.discount_index));
  add_member(j, "recovery", json_number(configuration.recovery));
  add_member(j, "day_counter", write_json(configuration.day_counter));
  add_member(j, "premium_frequency", write_json(configuration.premium_frequency));
  add_member(j, "interpolator", write_json(configuration.interpolator));
  add_member(j, "enable_extrapolation", json_bool(configuration.enable_extrapolation));
  add_member(j, "quotes", json_string_array(configuration.quotes));
  return j;
}

}  // namespace corvane
