#include "lib/panic_exception.hpp"

#include <cstdio>
#include <string>

namespace corvane {

PyObject* panic_exception_type() noexcept {
  static PyObject* type = nullptr;  // created under the interpreter lock, kept for the process
  if (type == nullptr) {
    PyObject* created = PyErr_NewExceptionWithDoc(
        "corvane_runtime.PanicException", "Raised when corvane breaks one of its own invariants (a bug in corvane).",
        PyExc_BaseException, nullptr);
    if (type == nullptr) {
      type = created;
    } else {
      Py_XDECREF(created);  // another thread made it meanwhile: keep one class per process
    }
  }
  return type;
}

void raise_panic(std::string_view what) noexcept {
  const std::string text(what);
  std::fprintf(stderr, "corvane: internal fault: %s\ncorvane: the operation was abandoned; this is a bug in corvane\n",
               text.c_str());
  std::fflush(stderr);
  PyObject* type = panic_exception_type();
  if (type != nullptr) PyErr_SetString(type, text.c_str());
}

}  // namespace corvane
