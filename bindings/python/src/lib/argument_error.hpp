// The binding layer's TypeError for an argument of the wrong kind, naming the parameter, as
// pybind11's own argument extraction would if it could see the parameter's name; and the
// module's own words for it where the call is known, naming what the parameter takes.
//
//   if (!PyUnicode_Check(id.ptr())) throw argument_error("identifier", id, "PyString");
//   throw wrong_argument("NettingSet()", "trades", "an iterable of Trade objects", trades);
#pragma once

#include <pybind11/pybind11.h>

#include <string>
#include <string_view>

#include "conv/python_text.hpp"

namespace corvane {

// "argument '{name}': '{type}' object cannot be converted to '{expected}'"
inline pybind11::type_error argument_error(std::string_view name, pybind11::handle value, std::string_view expected) {
  return pybind11::type_error("argument '" + std::string(name) + "': '" + python_type_name(value) +
                              "' object cannot be converted to '" + std::string(expected) + "'");
}

// "{callee}: argument '{name}' must be {wanted}, not {type}", with `callee` written as
// "NettingSet()" or "CsaTerms.from_dict()" and `wanted` in words ("a dict", "a list of
// numbers"); the text name_mismatched_argument gives pybind11's refusals.
inline std::string wrong_argument_message(std::string_view callee, std::string_view name, std::string_view wanted,
                                          pybind11::handle value) {
  return std::string(callee) + ": argument '" + std::string(name) + "' must be " + std::string(wanted) + ", not " +
         python_type_name(value);
}

inline pybind11::type_error wrong_argument(std::string_view callee, std::string_view name, std::string_view wanted,
                                           pybind11::handle value) {
  return pybind11::type_error(wrong_argument_message(callee, name, wanted, value));
}

}  // namespace corvane
