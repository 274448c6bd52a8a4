/*
 * Holds the day counter, compounding and frequency that define a rate, and moves them to and from
 * records and JSON. The constructor enforces the one rule that ties them together, and read builds
 * through it, so a definition read from a record meets the same rule as one built in code.
 */
#include "rates/conventions/rate_definition.hpp"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "time/date_json.hpp"
#include "utils/cv_error.hpp"
#include "utils/record_reader.hpp"

namespace corvane {

RateDefinition::RateDefinition(DayCounter day_counter, Compounding compounding, Frequency frequency)
    : day_counter_(day_counter), compounding_(compounding), frequency_(frequency) {
  // Only a compounding that uses the frequency is checked: Simple accepts any frequency, while
  // Compounded throws if the frequency has zero or fewer periods in a year.
  if (uses_frequency(compounding) && periods_per_year(frequency) <= 0) {
    throw CvError::invalid_value("Compounding " + std::string(name(compounding)) +
                                 " requires a frequency with periods in a year, got " + std::string(name(frequency)));
  }
}

RateDefinition RateDefinition::read(RecordReader& r) {
  // Empty until read, so no default can stand in for a missing key. The dereferences below rely on
  // read_struct not returning while a required field is unset.
  std::optional<DayCounter> day_counter;
  std::optional<Compounding> compounding;
  std::optional<Frequency> frequency;
  r.read_struct("RateDefinition", {required_field("day_counter", day_counter),
                                   required_field("compounding", compounding), required_field("frequency", frequency)});
  try {
    return RateDefinition(*day_counter, *compounding, *frequency);
  } catch (const CvError& e) {
    // Reports the constructor's message as a failure of the reader. This call must not return,
    // since nothing after it supplies a result.
    r.fail(e.detail());
  }
}

}  // namespace corvane

template <class BasicJson>
corvane::RateDefinition nlohmann::adl_serializer<corvane::RateDefinition>::from_json(const BasicJson& j) {
  return corvane::read_json_value<corvane::RateDefinition>(nlohmann::ordered_json(j));
}

template <class BasicJson>
void nlohmann::adl_serializer<corvane::RateDefinition>::to_json(BasicJson& j,
                                                                 const corvane::RateDefinition& definition) {
  // Drops whatever j held before. The insertion order below survives in ordered_json, while plain
  // json sorts its keys.
  j = BasicJson::object();
  j["day_counter"] = definition.day_counter();
  j["compounding"] = definition.compounding();
  j["frequency"] = definition.frequency();
}

template corvane::RateDefinition nlohmann::adl_serializer<corvane::RateDefinition>::from_json(const nlohmann::json&);
template corvane::RateDefinition nlohmann::adl_serializer<corvane::RateDefinition>::from_json(
    const nlohmann::ordered_json&);
template void nlohmann::adl_serializer<corvane::RateDefinition>::to_json(nlohmann::json&,
                                                                         const corvane::RateDefinition&);
template void nlohmann::adl_serializer<corvane::RateDefinition>::to_json(nlohmann::ordered_json&,
                                                                         const corvane::RateDefinition&);
