// The variables of a script whose values pass a kink of the paths' draws: a max, a min, a
// std, a comparison or a branch (an if, a fif), an array element or a range picked by a
// computed number, or a read of such a variable. Control variates, smooth functions of the
// draws, cannot steady such a value on antithetic Sobol paths: subtracting them from a
// caplet near the money doubled its error. The engine keeps them for the other variables.
//
//   const std::set<std::string> kinked = kinked_variables(events);
//   const bool smooth = !kinked.contains("npv");
#pragma once

#include <set>
#include <string>

#include "scripting/nodes/event.hpp"

namespace corvane {

// Every variable, by name, that an assignment, a payment into it or an append gives a value
// passing a kink, directly or through another such variable read in any event, and every
// variable assigned inside an if or inside a loop over a computed range.
std::set<std::string> kinked_variables(const EventStream& events);

}  // namespace corvane
