#include "enums/enum_class.hpp"

namespace corvane {

bool ascii_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

std::string join_names(std::span<const std::string_view> names) {
  std::string out;
  for (const std::string_view name : names) {
    if (!out.empty()) out += ", ";
    out += name;
  }
  return out;
}

std::string message_text(py::handle str) {
  Py_ssize_t size = 0;
  if (const char* utf8 = PyUnicode_AsUTF8AndSize(str.ptr(), &size)) return std::string(utf8, static_cast<std::size_t>(size));
  PyErr_Clear();
  PyObject* escaped = PyUnicode_AsEncodedString(str.ptr(), "utf-8", "backslashreplace");
  if (escaped == nullptr) throw py::error_already_set();
  const py::bytes bytes = py::reinterpret_steal<py::bytes>(escaped);
  return std::string(bytes);
}

std::string type_name(py::handle obj) {
  return py::str(py::type::handle_of(obj).attr("__name__")).cast<std::string>();
}

void forbid_construction(py::handle type) {
  // pybind11 makes objects through tp_alloc, never tp_new, so clearing tp_new leaves the
  // module's own object creation intact and lets the interpreter refuse `Class()` itself.
  reinterpret_cast<PyTypeObject*>(type.ptr())->tp_new = nullptr;
}

}  // namespace corvane
