// Integer arguments of the date and period classes, and dates from their three fields.
//
//   std::int32_t n = int_argument<std::int32_t>(value, "n");  // TypeError / OverflowError naming "n"
#pragma once

#include <pybind11/pytypes.h>

#include <cstdint>

#include "time/date.hpp"

namespace corvane {

// The date of the three numbers, read back through the "%Y-%m-%d" reader so that the
// constructor accepts exactly the days a date text may name; a failure is the reader's CvError.
Date date_from_fields(std::int32_t year, std::uint32_t month, std::uint32_t day);

// An integer argument (an int or an object with __index__): TypeError naming the argument
// for another kind, OverflowError when it does not fit `T`.
template <class T>
T int_argument(pybind11::handle value, const char* argument);

extern template std::int32_t int_argument<std::int32_t>(pybind11::handle, const char*);
extern template std::uint32_t int_argument<std::uint32_t>(pybind11::handle, const char*);

}  // namespace corvane
