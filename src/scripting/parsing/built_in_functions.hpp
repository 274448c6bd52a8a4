// The functions a script calls by name (ln, exp, pow, min, max, fif, cvg, range), with the
// node each makes and how many arguments it takes. Df, RateIndex and Spot, which read the
// market and take their own arguments, are parsed apart.
//
//   const BuiltIn* min = find_built_in("min");  // NodeKind::Min, 2 to 100 arguments
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "scripting/nodes/node.hpp"

namespace corvane {

struct BuiltIn {
  std::string_view name;
  NodeKind kind;
  std::size_t min_args;
  std::size_t max_args;
};

// The function so named, or none.
const BuiltIn* find_built_in(std::string_view name);

// The functions a script can call, for the note beside a call of a name that is none.
std::string unknown_function_note(std::string_view name);

// "min takes 2 to 100 arguments", "ln takes 1 argument".
std::string argument_range_text(const BuiltIn& built_in);

}  // namespace corvane
