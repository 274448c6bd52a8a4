/*
 * Checks a rate's quoting convention on construction and moves it to and from records; reading
 * ends in the same constructor, so a record cannot yield a definition the constructor refuses.
 */
#include "rate_conventions/rate_definition.hpp"

#include <optional>
#include <string>

#include "time/date_json.hpp"
#include "utils/cv_error.hpp"
#include "utils/json_text.hpp"
#include "utils/record_reader.hpp"

namespace corvane {

RateDefinition::RateDefinition(DayCounter day_counter, Compounding compounding, Frequency frequency)
    : day_counter_(day_counter), compounding_(compounding), frequency_(frequency) {
  // The frequency is tested only when the compounding uses it; otherwise even Once or NoFrequency
  // is accepted.
  if (uses_frequency(compounding) && periods_per_year(frequency) <= 0) {
    throw CvError::invalid_value("Compounding " + std::string(name(compounding)) +
                                 " requires a frequency with periods in a year, got " + std::string(name(frequency)));
  }
}

RateDefinition RateDefinition::read(RecordReader& r) {
  std::optional<DayCounter> day_counter;
  std::optional<Compounding> compounding;
  std::optional<Frequency> frequency;
  r.read_struct("RateDefinition", {required_field("day_counter", day_counter),
                                   required_field("compounding", compounding), required_field("frequency", frequency)});
  try {
    // The dereferences rely on read_struct having filled all three required fields.
    return RateDefinition(*day_counter, *compounding, *frequency);
  } catch (const CvError& e) {
    // Hands the constructor's message to the reader, which must throw here, since no value is
    // returned afterwards.
    r.fail(e.detail());
  }
}

JsonNode write_json(const RateDefinition& definition) {
  JsonNode j = json_object();
  add_member(j, "day_counter", write_json(definition.day_counter()));
  add_member(j, "compounding", write_json(definition.compounding()));
  add_member(j, "frequency", write_json(definition.frequency()));
  return j;
}

}  // namespace corvane
