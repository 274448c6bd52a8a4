#include "lib/exception_notes.hpp"

#include <pybind11/pybind11.h>

#include "lib/error_translation.hpp"

namespace py = pybind11;

namespace corvane {

void throw_with_note(std::exception_ptr error, std::string_view note) {
  // Translated as any failure leaving a binding is, then taken back from the interpreter so
  // that the exception object exists to be noted.
  set_python_error(error);
  py::error_already_set raised;
  raised.value().attr("add_note")(py::str(note.data(), note.size()));
  throw raised;
}

}  // namespace corvane
