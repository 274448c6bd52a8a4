// UnitedKingdom: the England and Wales bank-holiday calendar used for sterling settlement,
// with its moved, jubilee, royal and coronation bank holidays.
//
//   united_kingdom_is_business_day(CivilDay::from_serial(serial_from_civil(2023, 5, 8)))  // false: coronation
#pragma once

#include "time/calendars/civil_day.hpp"

namespace corvane {

bool united_kingdom_is_business_day(const CivilDay& day);

}  // namespace corvane
