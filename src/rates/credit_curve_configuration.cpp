#include "rates/credit_curve_configuration.hpp"

#include <nlohmann/json.hpp>

#include <optional>

#include "time/date_json.hpp"
#include "utils/record_reader.hpp"

namespace corvane {

CreditCurveConfiguration CreditCurveConfiguration::read(RecordReader& r) {
  std::optional<MarketIndex> market_index;
  std::optional<Currency> currency;
  std::optional<MarketIndex> discount_index;
  std::optional<double> recovery;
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
  return {std::move(*market_index), *currency,           std::move(*discount_index), *recovery, day_counter,
          premium_frequency,        interpolator,        enable_extrapolation,       std::move(quotes)};
}

}  // namespace corvane

template <class BasicJson>
corvane::CreditCurveConfiguration nlohmann::adl_serializer<corvane::CreditCurveConfiguration>::from_json(
    const BasicJson& j) {
  return corvane::read_json_value<corvane::CreditCurveConfiguration>(nlohmann::ordered_json(j));
}

template <class BasicJson>
void nlohmann::adl_serializer<corvane::CreditCurveConfiguration>::to_json(
    BasicJson& j, const corvane::CreditCurveConfiguration& configuration) {
  j = BasicJson::object();
  j["market_index"] = configuration.market_index;
  j["currency"] = configuration.currency;
  j["discount_index"] = configuration.discount_index;
  j["recovery"] = configuration.recovery;
  j["day_counter"] = configuration.day_counter;
  j["premium_frequency"] = configuration.premium_frequency;
  j["interpolator"] = configuration.interpolator;
  j["enable_extrapolation"] = configuration.enable_extrapolation;
  j["quotes"] = configuration.quotes;
}

template corvane::CreditCurveConfiguration nlohmann::adl_serializer<corvane::CreditCurveConfiguration>::from_json(
    const nlohmann::json&);
template corvane::CreditCurveConfiguration nlohmann::adl_serializer<corvane::CreditCurveConfiguration>::from_json(
    const nlohmann::ordered_json&);
template void nlohmann::adl_serializer<corvane::CreditCurveConfiguration>::to_json(
    nlohmann::json&, const corvane::CreditCurveConfiguration&);
template void nlohmann::adl_serializer<corvane::CreditCurveConfiguration>::to_json(
    nlohmann::ordered_json&, const corvane::CreditCurveConfiguration&);
