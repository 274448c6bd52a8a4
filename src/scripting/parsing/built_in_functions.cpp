/*
 * One table drives the lookup, the argument limits and the wording of refusals, so an entry added
 * to it reaches all three.
 */
#include "scripting/parsing/built_in_functions.hpp"

namespace corvane {
namespace {

constexpr BuiltIn kBuiltIns[] = {
    {"ln", NodeKind::Log, 1, 1},    {"exp", NodeKind::Exp, 1, 1},   {"pow", NodeKind::Pow, 2, 2},
    {"min", NodeKind::Min, 2, 100}, {"max", NodeKind::Max, 2, 100}, {"fif", NodeKind::Fif, 4, 4},
    {"cvg", NodeKind::Cvg, 3, 3},   {"range", NodeKind::Range, 2, 2},
};

}  // namespace

const BuiltIn* find_built_in(std::string_view name) {
  for (const BuiltIn& b : kBuiltIns) {
    // The match is exact and case-sensitive: "Min" finds nothing.
    if (b.name == name) return &b;
  }
  return nullptr;
}

std::string unknown_function_note(std::string_view name) {
  std::string note = std::string(name) + " is not a function of the script language, whose functions are ";
  // Each name brings its own trailing comma, so the three market functions, absent from the table,
  // can follow directly: "..., range, Df, RateIndex and Spot".
  for (const BuiltIn& b : kBuiltIns) note.append(b.name).append(", ");
  return note + "Df, RateIndex and Spot";
}

std::string argument_range_text(const BuiltIn& built_in) {
  std::string text = std::string(built_in.name) + " takes " + std::to_string(built_in.min_args);
  if (built_in.max_args != built_in.min_args) text += " to " + std::to_string(built_in.max_args);
  return text + (built_in.max_args == 1 ? " argument" : " arguments");
}

}  // namespace corvane
