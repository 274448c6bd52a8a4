// Argument conversions for dates, periods and calendars: every Python parameter that takes a date or
// a period goes through these, so the accepted forms and the messages are the same across
// the library.
//
//   const Date start = extract_date(obj, "start_date");  // Date, "2024-01-31" or datetime.date
//   const Period tenor = extract_period(obj);  // Period or "5Y"
//   const Calendar cal = extract_calendar(obj, "calendar");  // Calendar or "JointCalendar(JoinHolidays,TARGET,Japan)"
#pragma once

#include <pybind11/pytypes.h>

#include <cstdint>
#include <optional>
#include <string_view>

#include "time/calendar.hpp"
#include "time/date.hpp"
#include "time/period.hpp"

namespace corvane {

// A Date object; a str read as "YYYY-MM-DD"; any object with integer year, month and day
// attributes (datetime.date, datetime.datetime whose time is ignored). A text that is no
// date, or attributes that make none (30 February), is CorvaneError "invalid {argument}
// '{text}': {core date-parsing error}", and any other kind "invalid {argument}: expected a
// Date, 'YYYY-MM-DD' string or datetime.date, got {type}", both naming the parameter it was
// given for: among a trade's dates, the one that is wrong.
Date extract_date(pybind11::handle obj, std::string_view argument);

// The day that year, month and day name when the text "YYYY-MM-DD" of them reads as a
// date: a calendar date in the range, with a year of four digits at most unless negative
// (the reader takes a longer year only after a sign). Nothing otherwise.
std::optional<Date> date_of_fields(std::int64_t year, std::int64_t month, std::int64_t day);

// The date of a Date object, or of an object with integer year, month and day attributes
// that make one (see date_of_fields); nothing for any other object, a str included.
std::optional<Date> date_of_object(pybind11::handle obj);

// A Period object, or a str in the period's text form ("5Y", "1Y6M"). A bad text is
// "invalid period '{text}': {parser message}", any other kind "invalid period: expected a
// Period or string like '5Y', got {type}".
Period extract_period(pybind11::handle obj);

// A copy of a Calendar object's calendar (its added and removed holidays included), or a
// str read as calendar_named reads it. Anything else is the binding layer's TypeError
// "{function}: argument '{argument}' must be a Calendar object or a calendar name, not
// {type}": a calendar argument is typed, not converted from other kinds.
Calendar extract_calendar(pybind11::handle obj, std::string_view argument);

// The calendar of a name or a "JointCalendar(" form, as the calendar parser reads it. A name
// it cannot read is its error's text as a CorvaneError, with a note listing the names it reads
// ("Calendar names are read exactly as written, capitals and blanks included: ..."), whether
// the name was given to Calendar(name) or to a trade's calendar.
Calendar calendar_named(std::string_view name);

// The period's text form read as `Period.parse` reads it, with the same message on failure.
Period parse_period_text(std::string_view text);

}  // namespace corvane
