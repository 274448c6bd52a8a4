// Easter: the day of the year of Easter Monday in the proleptic Gregorian calendar, which
// every calendar with Easter-based holidays (Good Friday, Carnival, Corpus Christi) reads.
//
//   easter_monday(2024) == 92  // Monday 1 April 2024
#pragma once

#include <cstdint>

namespace corvane {

// Day of the year (1 = 1 January) of Easter Monday for any year a Date can hold.
std::uint32_t easter_monday(std::int32_t year);

}  // namespace corvane
