// The binding layer's TypeError for an argument of the wrong kind, naming the parameter, as
// pybind11's own argument extraction would if it could see the parameter's name.
//
//   if (!PyUnicode_Check(id.ptr())) throw argument_error("identifier", id, "PyString");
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

}  // namespace corvane
