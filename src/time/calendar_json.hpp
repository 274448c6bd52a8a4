// JSON form of a calendar: a string holding its text form, written when trades are turned
// into dicts. There is no reader: callers parse the text with Calendar::parse, which has
// the calendar's own error messages.
//
//   nlohmann::json j = Calendar::target();  // "TARGET"
#pragma once

#include <nlohmann/json_fwd.hpp>

#include "time/calendar.hpp"

namespace corvane {

void to_json(nlohmann::json& j, const Calendar& calendar);
void to_json(nlohmann::ordered_json& j, const Calendar& calendar);

}  // namespace corvane
