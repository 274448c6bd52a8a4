#include "conv/python_text.hpp"

#include <pybind11/pybind11.h>

namespace py = pybind11;

namespace corvane {

std::string python_type_name(py::handle obj) {
  return py::str(py::type::handle_of(obj).attr("__name__")).cast<std::string>();
}

std::string utf8_text(py::handle str) {
  Py_ssize_t size = 0;
  if (const char* utf8 = PyUnicode_AsUTF8AndSize(str.ptr(), &size)) return std::string(utf8, static_cast<std::size_t>(size));
  PyErr_Clear();
  const auto escaped = py::reinterpret_steal<py::bytes>(PyUnicode_AsEncodedString(str.ptr(), "utf-8", "backslashreplace"));
  if (!escaped) throw py::error_already_set();
  return std::string(escaped);
}

}  // namespace corvane
