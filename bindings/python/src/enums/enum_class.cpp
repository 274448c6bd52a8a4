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

std::int64_t python_hash(std::uint64_t digest) {
  const auto hash = static_cast<std::int64_t>(digest);
  return hash == -1 ? -2 : hash;
}

void forbid_construction(py::handle type) {
  // pybind11 makes objects through tp_alloc, never tp_new, so clearing tp_new leaves the
  // module's own object creation intact and lets the interpreter refuse `Class()` itself.
  reinterpret_cast<PyTypeObject*>(type.ptr())->tp_new = nullptr;
}

void forbid_weak_references(py::handle type) {
  // pybind11 gives every instance a weak-reference slot; with no offset the interpreter
  // refuses weakref.ref, and the slot simply stays empty.
  reinterpret_cast<PyTypeObject*>(type.ptr())->tp_weaklistoffset = 0;
}

}  // namespace corvane
