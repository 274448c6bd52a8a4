#include "conv/corvane_error.hpp"

#include "conv/dict_bridge.hpp"
#include "lib/panic_exception.hpp"
#include "utils/cv_error.hpp"
#include "utils/internal_fault.hpp"

namespace corvane {

CorvaneError CorvaneError::new_err(std::string message) { return CorvaneError(std::move(message)); }

void CorvaneError::restore() const {
  try {
    // By size, not as a C string: a message quoting user text may hold a NUL character.
    PyObject* type = corvane_error_type();
    PyObject* text = PyUnicode_DecodeUTF8(message_.data(), static_cast<Py_ssize_t>(message_.size()), "replace");
    if (text == nullptr) return;  // the decoding error is set instead
    PyErr_SetObject(type, text);
    Py_DECREF(text);
  } catch (const InternalFault& fault) {
    raise_panic(fault.what());
  }
}

CorvaneError cv_err(const CvError& error) { return CorvaneError::new_err(error.text()); }

CorvaneError cv_err(const DictBridgeError& error) { return CorvaneError::new_err(error.message()); }

PyObject* corvane_error_type() {
  // One class per process, shared by every module object built from the definition, so
  // `except corvane.CorvaneError` works whichever module object raised it. Creation runs
  // under the interpreter lock; should it ever let another thread run meanwhile (a garbage
  // collection running a finaliser), the first class stored wins and a second is dropped.
  static PyObject* type = nullptr;
  if (type == nullptr) {
    PyObject* created = PyErr_NewExceptionWithDoc("corvane.CorvaneError", "Raised when a corvane operation fails.",
                                                  PyExc_Exception, nullptr);
    if (created == nullptr) {
      PyErr_Clear();
      throw InternalFault("Failed to initialize new exception type.");
    }
    if (type == nullptr) {
      type = created;  // kept for the life of the process
    } else {
      Py_DECREF(created);
    }
  }
  return type;
}

}  // namespace corvane
