// Japan: the Tokyo banking calendar. National holidays come from the Public Holiday Act
// (equinoxes from the astronomical approximation, the Happy Monday moves, the 2019
// enthronement and the 2020/2021 Olympic moves); banks also close 1-3 January and
// 31 December, on a weekday squeezed between two national holidays and on the substitute
// day of a national holiday that falls on a Sunday.
//
//   japan_is_business_day(serial_from_civil(2024, 9, 23))  // false: substitute of the equinox
#pragma once

#include <cstdint>

#include "time/calendars/civil_day.hpp"

namespace corvane {

// Day of the month of the vernal (March) or autumnal (September) equinox holiday.
std::uint32_t japan_equinox_day(std::int32_t year, std::uint32_t month);

bool japan_national_holiday(const CivilDay& day);

bool japan_is_business_day(std::int64_t serial);

}  // namespace corvane
