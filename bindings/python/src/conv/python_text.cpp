/*
 * Turns type names, str values and raised exceptions into std::string for messages, and keeps
 * imported attributes. python_error_text builds on python_type_name, and both read their str
 * through utf8_text, so a lone surrogate in either ends up escaped.
 */
#include "conv/python_text.hpp"

#include <pybind11/pybind11.h>

#include <string_view>

namespace py = pybind11;

namespace corvane {

std::string python_type_name(py::handle obj) {
#if PY_VERSION_HEX >= 0x030B0000
  const auto name = py::reinterpret_steal<py::object>(PyType_GetName(Py_TYPE(obj.ptr())));
  if (!name) throw py::error_already_set();
  return utf8_text(name);
#else
  return utf8_text(py::str(py::type::handle_of(obj).attr("__name__")));
#endif
}

std::string short_class_name(PyTypeObject* type) {
  std::string name = type->tp_name;
  if (const std::size_t dot = name.rfind('.'); dot != std::string::npos) name.erase(0, dot + 1);
  return name;
}

bool is_truth_value(py::handle obj) {
  if (PyBool_Check(obj.ptr())) return true;
  // An exact match on the type's name, so a type called anything else is not counted.
  const std::string_view name = Py_TYPE(obj.ptr())->tp_name;
  return name == "numpy.bool_" || name == "numpy.bool";
}

PyObject* KeptAttribute::get() {
  if (PyObject* kept = value_.load(std::memory_order_acquire)) return kept;
  // release() gives up ownership without a decref, so the stored pointer keeps its reference.
  PyObject* imported = py::object(py::module_::import(module_).attr(name_)).release().ptr();
  PyObject* expected = nullptr;
  if (value_.compare_exchange_strong(expected, imported, std::memory_order_acq_rel)) return imported;
  Py_DECREF(imported);  // another thread imported it meanwhile: keep one reference
  // The failed exchange wrote the winner's pointer into expected.
  return expected;
}

std::string utf8_text(py::handle str) {
  Py_ssize_t size = 0;
  // The explicit size keeps text after an embedded NUL.
  if (const char* utf8 = PyUnicode_AsUTF8AndSize(str.ptr(), &size)) return std::string(utf8, static_cast<std::size_t>(size));
  // The failed encoding left an exception set; it must go before the next API call.
  PyErr_Clear();
  const auto escaped = py::reinterpret_steal<py::bytes>(PyUnicode_AsEncodedString(str.ptr(), "utf-8", "backslashreplace"));
  if (!escaped) throw py::error_already_set();
  return std::string(escaped);
}

std::string python_error_text(const py::error_already_set& error) {
  std::string text = python_type_name(error.value());
  // str() of the exception runs its own code, which may fail in turn.
  const auto message = py::reinterpret_steal<py::object>(PyObject_Str(error.value().ptr()));
  if (!message) {
    // Without this, the exception raised by str() would stay pending after a normal return.
    PyErr_Clear();
    return text;
  }
  text += ": ";
  text += utf8_text(message);
  return text;
}

}  // namespace corvane
