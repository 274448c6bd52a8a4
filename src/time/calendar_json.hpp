// JSON form of a calendar: a string holding its text form, written when trades are turned
// into dicts. There is no reader: callers parse the text with Calendar::parse, which has
// the calendar's own error messages.
//
//   json_dump(write_json(Calendar::target()));  // "\"TARGET\""
#pragma once

#include "time/calendar.hpp"

namespace corvane {

struct JsonNode;

JsonNode write_json(const Calendar& calendar);

}  // namespace corvane
