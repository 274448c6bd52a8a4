// Reading dates, periods and integers from Python arguments, with the messages every
// Python-layer operation shares.
//
//   Date start = extract_date(arg);      // a Date, "YYYY-MM-DD", or an object with year/month/day
//   std::int32_t n = int_argument<std::int32_t>(value, "n");
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <string>

#include "time/date.hpp"
#include "time/period.hpp"

namespace corvane {

// A Date object; a str read with "%Y-%m-%d"; any object with integer `year`, `month` and
// `day` attributes (datetime.date and datetime.datetime among them).
Date extract_date(pybind11::handle value);
// A Period object, or its text ("5Y", "1Y6M").
Period extract_period(pybind11::handle value);
// The period text reader of Period.parse: "invalid period '{}': {}" around the core error.
Period parse_period_text(pybind11::handle str);

// The date of the three numbers, read back through the "%Y-%m-%d" reader so that every route
// to a date accepts exactly the same days; a failure is the reader's CvError.
Date date_from_fields(std::int32_t year, std::uint32_t month, std::uint32_t day);

// An integer argument (an int or an object with __index__): TypeError naming the argument
// for another kind, OverflowError when it does not fit `T`.
template <class T>
T int_argument(pybind11::handle value, const char* argument);

extern template std::int32_t int_argument<std::int32_t>(pybind11::handle, const char*);
extern template std::uint32_t int_argument<std::uint32_t>(pybind11::handle, const char*);

}  // namespace corvane
