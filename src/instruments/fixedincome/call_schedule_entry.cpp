#include "instruments/fixedincome/call_schedule_entry.hpp"

#include <nlohmann/json.hpp>

#include <cmath>

#include "time/date_json.hpp"
#include "utils/cv_error.hpp"
#include "utils/json_errors.hpp"
#include "utils/record_reader.hpp"

namespace corvane {

void CallScheduleEntry::validate() const {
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
  return {*start, end, strike};
}

nlohmann::ordered_json CallScheduleEntry::to_record() const {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["start_date"] = start_date;
  j["end_date"] = end_date ? nlohmann::ordered_json(*end_date) : nlohmann::ordered_json(nullptr);
  j["strike"] = strike;
  return j;
}

}  // namespace corvane
