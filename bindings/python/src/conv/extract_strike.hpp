// The strike argument conversion: a number is an absolute strike, "ATM" (any case) the
// at-the-money strike, and the tagged dict of a record ({"Relative": 0.01}) any strike.
//
//   const Strike k = extract_strike(obj);  // 0.04, "atm", {"Relative": -0.005}
#pragma once

#include <pybind11/pytypes.h>

#include <string>

#include "volatility_indexing/strike.hpp"

namespace corvane {

// Text is never read as a number. A bad dict is "invalid strike: {reader message}", anything
// else "invalid strike: expected a float, 'ATM', or native tagged dict, got {type}"; a number
// that is not finite is refused too, since no volatility can be read at it.
Strike extract_strike(pybind11::handle obj);

// Whether `obj` is a strike rule a fixed level cannot stand for: the text "ATM" (any case)
// or a dict, what a class taking only a number refuses by name.
bool is_strike_rule_argument(pybind11::handle obj);

// How a trade's repr shows its strike: the level as a plain number ("1.1", "2"), 'ATM', or
// the tagged dict ({'Relative': 0.01}).
std::string strike_repr(const Strike& strike);

}  // namespace corvane
