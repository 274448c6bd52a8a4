// The whole numbers a script's numbers stand for where they pick an array element or bound
// a range. A script number is rounded half away from zero (a[1.5] reads element 2); a
// number that rounds below 0, NaN and an infinity stand for no position at all and are
// refused, as an index past the last element is, instead of being read as 0.
//
//   const std::size_t i = array_position(index.value(), elements.size());  // or throws
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace corvane {

// The element `x` picks among `length`: an Evaluation error "Array index {i} is out of
// bounds for {length} elements" when it picks none.
std::size_t array_position(double x, std::size_t length);

// A bound of range(a, b), saturated at 2^63 - 1; none when `x` rounds below 0 or is NaN or
// infinite.
std::optional<std::uint64_t> checked_range_bound(double x);
// The same, or the Evaluation error "Range bound {b} is out of bounds for a finite range
// counting from 0".
std::uint64_t range_bound(double x);

}  // namespace corvane
