// CallScheduleEntry: one window in which the issuer may call a bond, inclusive at both
// ends, with the call price per the bond's units (excluding the coupon and amortisation
// paid on the same day). Without an end date the window is the start date alone.
//
//   CallScheduleEntry call{Date(2027, 6, 15), std::nullopt, 101.0};  call.validate();
#pragma once

#include <optional>

#include "time/date.hpp"

namespace corvane {

class RecordReader;
struct JsonNode;

struct CallScheduleEntry {
  Date start_date;
  std::optional<Date> end_date;
  double strike = 0.0;

  // The last callable day: the end date, else the start date.
  Date effective_end() const { return end_date.value_or(start_date); }

  // InvalidValue "Bond call window end date must not precede its start date", then "Bond
  // call strike must be finite and positive, got {}".
  void validate() const;

  // Record {"start_date" (also "date"), "end_date" (optional), "strike"}; any other key
  // is refused. Dates are "%Y-%m-%d".
  static CallScheduleEntry read(RecordReader& r);
  // The record with keys "start_date", "end_date" (null when absent), "strike", in order.
  JsonNode to_record() const;

  friend bool operator==(const CallScheduleEntry&, const CallScheduleEntry&) = default;
};

}  // namespace corvane
