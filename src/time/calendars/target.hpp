// TARGET: the euro-area settlement calendar (TARGET2 closing days). Its holiday set took
// its present form in 2000; 1998, 1999 and 2001 also closed on 31 December.
//
//   target_is_business_day(CivilDay::from_serial(serial_from_civil(2024, 4, 1)))  // false: Easter Monday
#pragma once

#include "time/calendars/civil_day.hpp"

namespace corvane {

bool target_is_business_day(const CivilDay& day);

}  // namespace corvane
