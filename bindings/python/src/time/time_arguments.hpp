// Integer arguments of the date and period classes.
//
//   std::int32_t n = int_argument<std::int32_t>(value, "n");  // TypeError / OverflowError naming "n"
#pragma once

#include <pybind11/pytypes.h>

#include <cstdint>

namespace corvane {

// An integer argument (an int or an object with __index__): TypeError "{function}: argument
// '{argument}' must be an integer, not {type}" for another kind, OverflowError when it does not
// fit `T`.
template <class T>
T int_argument(pybind11::handle value, const char* argument);

extern template std::int32_t int_argument<std::int32_t>(pybind11::handle, const char*);
extern template std::uint32_t int_argument<std::uint32_t>(pybind11::handle, const char*);

}  // namespace corvane
