// How a failure names the trade it was on: the identifier a book knows the trade by, the
// first argument of every trade class. A Trade is known by its instrument's identifier;
// any other object a Python pricer evaluates by its own `identifier` when that is a str.
//
//   trade_description(Trade(Swap("SWP-7Y", ...), ...));  // "trade 'SWP-7Y'"
//   trade_description(42);                                 // "trade of class 'int'"
#pragma once

#include <pybind11/pytypes.h>

#include <optional>
#include <string>

namespace corvane {

// The identifier, or none when the object has no str `identifier` (reading it may run the
// object's own code; a failure there is dropped).
std::optional<std::string> trade_identifier(pybind11::handle trade);

// "trade '{identifier}'", or "trade of class '{name}'" for an object without one.
std::string trade_description(pybind11::handle trade);

}  // namespace corvane
