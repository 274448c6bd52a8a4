#include "lib/error_notes.hpp"

#include <exception>

#include "lib/error_translation.hpp"

namespace py = pybind11;

namespace corvane {
namespace {

// The exception being handled as a fetched Python error.
py::error_already_set python_error_of(std::exception_ptr current) {
  try {
    std::rethrow_exception(current);
  } catch (const py::error_already_set& error) {
    return error;
  } catch (...) {
    set_python_error(current);
    return py::error_already_set();
  }
}

void add_note(const py::error_already_set& error, const std::function<std::string()>& note) {
  if (!error.matches(PyExc_Exception)) return;
  std::string text;
  try {
    text = note();
  } catch (const py::error_already_set&) {
    return;  // fetched and dropped: the failure being reported is the one that counts
  } catch (const std::exception&) {
    return;
  }
  if (text.empty()) return;
  const auto note_text = py::reinterpret_steal<py::object>(
      PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace"));
  const auto add_note = note_text ? py::reinterpret_steal<py::object>(PyObject_GetAttrString(error.value().ptr(), "add_note"))
                                  : py::object();
  // An exception whose notes cannot be added to (a __notes__ that is not a list) goes on as it is.
  if (!add_note || !py::reinterpret_steal<py::object>(PyObject_CallOneArg(add_note.ptr(), note_text.ptr()))) {
    PyErr_Clear();
  }
}

}  // namespace

void note_raised_error(const std::string& note) {
  py::error_already_set error;
  add_note(error, [&] { return note; });
  error.restore();
}

void rethrow_noted(const std::function<std::string()>& note) {
  py::error_already_set error = python_error_of(std::current_exception());
  add_note(error, note);
  throw error;
}

}  // namespace corvane
