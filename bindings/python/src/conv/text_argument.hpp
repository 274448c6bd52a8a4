// TextArgument: the parameter type of a bound function that takes a str (a file path, a
// name). It reads the str as utf8_text does, so a lone surrogate arrives in its
// backslash-escaped spelling, as in every other text argument of the module, where a
// std::string parameter would fail with "Unable to cast Python instance". Anything else is
// accepted or refused as for std::string, and the signature still says `str`.
//
//   cls.def_static("from_json", [](const TextArgument& path) { return load(path.text); }, py::arg("path"));
#pragma once

#include <pybind11/pybind11.h>

#include <string>
#include <utility>

#include "conv/python_text.hpp"

namespace corvane {

struct TextArgument {
  std::string text;
};

}  // namespace corvane

namespace pybind11::detail {

template <>
struct type_caster<corvane::TextArgument> {
  PYBIND11_TYPE_CASTER(corvane::TextArgument, const_name("str"));

  bool load(handle source, bool convert) {
    if (PyUnicode_Check(source.ptr())) {
      value.text = corvane::utf8_text(source);
      return true;
    }
    make_caster<std::string> other;  // bytes, as std::string takes them
    if (!other.load(source, convert)) return false;
    value.text = cast_op<std::string&&>(std::move(other));
    return true;
  }

  static handle cast(const corvane::TextArgument& argument, return_value_policy policy, handle parent) {
    return make_caster<std::string>::cast(argument.text, policy, parent);
  }
};

}  // namespace pybind11::detail
