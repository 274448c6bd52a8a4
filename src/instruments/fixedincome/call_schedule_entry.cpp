/*
 * Checks one call window and converts it to and from its record; read() does not call validate(),
 * so a parsed entry may still hold reversed dates or a bad strike.
 */
#include "instruments/fixedincome/call_schedule_entry.hpp"

#include <cmath>

#include "time/date_json.hpp"
#include "utils/cv_error.hpp"
#include "utils/json_errors.hpp"
#include "utils/record_reader.hpp"

namespace corvane {

void CallScheduleEntry::validate() const {
  // Equal dates pass as a one-day window; a start of 2027-06-15 with an end of 2027-06-14 throws.
  if (end_date && *end_date < start_date) {
    throw CvError::invalid_value("Bond call window end date must not precede its start date");
  }
  if (!(std::isfinite(strike) && strike > 0.0)) {
    throw CvError::invalid_value("Bond call strike must be finite and positive, got " + json_float_text(strike));
  }
}

CallScheduleEntry CallScheduleEntry::read(RecordReader& r) {
  std::optional<Date> start;
  std::optional<Date> end;
  double strike = 0.0;
  r.read_struct("CallScheduleEntry",
                {required_field("start_date", start).alias("date"), optional_field("end_date", end),
                 required_field("strike", strike)},
                UnknownFields::Reject);
  // Dereferencing start relies on read_struct refusing a record that lacks the required date.
  return {*start, end, strike};
}

JsonNode CallScheduleEntry::to_record() const {
  JsonNode j = json_object();
  add_member(j, "start_date", write_json(start_date));
  add_member(j, "end_date", end_date ? write_json(*end_date) : json_null());
  add_member(j, "strike", json_number(strike));
  return j;
}

}  // namespace corvane
