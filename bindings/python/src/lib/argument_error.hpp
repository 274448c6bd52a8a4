// The binding layer's TypeError for an argument of the wrong kind, in the words the module
// answers every such call with: the function, the parameter, what it takes and what was
// given. A reader of an argument says the parameter and its type as a signature writes it;
// the function is the one the module is running (lib/argument_mismatch.hpp), and the type is
// put in words where pybind11's own refusals are, so both read alike.
//
//   if (!PyUnicode_Check(id.ptr())) throw argument_error("identifier", id, "str");
//     // TypeError "Swap(): argument 'identifier' must be a str, not NoneType"
//   throw wrong_argument("NettingSet()", "trades", "an iterable of Trade objects", trades);
#pragma once

#include <pybind11/pybind11.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "conv/python_text.hpp"

namespace corvane {

// "{callee}: argument '{name}' must be {wanted}, not {type}", with `callee` written as
// "NettingSet()" or "CsaTerms.from_dict()" (and left out, with its colon, when empty) and
// `wanted` in words ("a dict", "a list of numbers").
inline std::string wrong_argument_message(std::string_view callee, std::string_view name, std::string_view wanted,
                                          pybind11::handle value) {
  std::string message = callee.empty() ? std::string() : std::string(callee) + ": ";
  return message + "argument '" + std::string(name) + "' must be " + std::string(wanted) + ", not " +
         python_type_name(value);
}

inline pybind11::type_error wrong_argument(std::string_view callee, std::string_view name, std::string_view wanted,
                                           pybind11::handle value) {
  return pybind11::type_error(wrong_argument_message(callee, name, wanted, value));
}

// The refusal of the argument `value` of the parameter `name` by the function running, `type`
// written as pybind11's signatures write a parameter's type ("str", "float", "bool", "type",
// "Optional[float]", "corvane.QuoteStore", "List[corvane.CurveConfiguration]"). For a list,
// its first item of the wrong kind is named: "... must be a list of numbers, not list (item 1
// is str)".
pybind11::type_error argument_error(std::string_view name, pybind11::handle value, std::string_view type);

// The same for a list the reader went through itself, whose item at `position` it refused (so
// an iterator, gone through once, need not be read again).
pybind11::type_error argument_item_error(std::string_view name, pybind11::handle value, std::string_view type,
                                         std::size_t position, pybind11::handle item);

// The same where what the parameter takes is no single type, said in words ("a list of Request
// values or their names").
pybind11::type_error argument_error_in_words(std::string_view name, pybind11::handle value, std::string_view wanted);

}  // namespace corvane
