// Small readers of Python objects shared by the conversions: the type name quoted at the
// end of conversion messages, and the UTF-8 text of a str.
//
//   throw CorvaneError::new_err("invalid date: ..., got " + python_type_name(obj));
#pragma once

#include <pybind11/pytypes.h>

#include <string>

namespace corvane {

// `type(obj).__name__`: "int", "NoneType", "date" (not the module-qualified name).
std::string python_type_name(pybind11::handle obj);

// The UTF-8 text of a str. A lone surrogate has no UTF-8 form; it is written as a
// backslash escape ("\ud800"), so such text fails every parser and can still be quoted.
std::string utf8_text(pybind11::handle str);

}  // namespace corvane
