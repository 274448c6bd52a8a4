#include "rates/curve_configuration.hpp"

#include <nlohmann/json.hpp>

#include <optional>

#include "utils/record_reader.hpp"

namespace corvane {

CurveConfiguration CurveConfiguration::read(RecordReader& r) {
  std::optional<MarketIndex> market_index;
  DayCounter day_counter = DayCounter::Actual360;
  Interpolator interpolator = Interpolator::LogLinear;
  bool enable_extrapolation = true;
  std::vector<std::string> quotes;
  r.read_struct("CurveConfiguration",
                {required_field("market_index", market_index), defaulted_field("day_counter", day_counter),
                 defaulted_field("interpolator", interpolator),
                 defaulted_field("enable_extrapolation", enable_extrapolation), defaulted_field("quotes", quotes)},
                UnknownFields::Reject);
  return {std::move(*market_index), day_counter, interpolator, enable_extrapolation, std::move(quotes)};
}

}  // namespace corvane

template <class BasicJson>
corvane::CurveConfiguration nlohmann::adl_serializer<corvane::CurveConfiguration>::from_json(const BasicJson& j) {
  return corvane::read_json_value<corvane::CurveConfiguration>(nlohmann::ordered_json(j));
}

template <class BasicJson>
void nlohmann::adl_serializer<corvane::CurveConfiguration>::to_json(
    BasicJson& j, const corvane::CurveConfiguration& configuration) {
  j = BasicJson::object();
  j["market_index"] = configuration.market_index;
  j["day_counter"] = configuration.day_counter;
  j["interpolator"] = configuration.interpolator;
  j["enable_extrapolation"] = configuration.enable_extrapolation;
  j["quotes"] = configuration.quotes;
}

template corvane::CurveConfiguration nlohmann::adl_serializer<corvane::CurveConfiguration>::from_json(
    const nlohmann::json&);
template corvane::CurveConfiguration nlohmann::adl_serializer<corvane::CurveConfiguration>::from_json(
    const nlohmann::ordered_json&);
template void nlohmann::adl_serializer<corvane::CurveConfiguration>::to_json(nlohmann::json&,
                                                                             const corvane::CurveConfiguration&);
template void nlohmann::adl_serializer<corvane::CurveConfiguration>::to_json(nlohmann::ordered_json&,
                                                                             const corvane::CurveConfiguration&);
