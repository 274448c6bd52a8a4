#include "lib/error_translation.hpp"

#include <pybind11/pybind11.h>

#include "conv/corvane_error.hpp"
#include "conv/dict_bridge.hpp"
#include "lib/error_notes.hpp"
#include "lib/panic_exception.hpp"
#include "utils/cv_error.hpp"
#include "utils/internal_fault.hpp"

namespace py = pybind11;

namespace corvane {
namespace {

// Rethrows anything it does not know, which is how pybind11 passes an exception on to
// the next translator.
void translate(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const CorvaneError& e) {
    e.restore();
  } catch (const CvError& e) {
    cv_err(e).restore();
    for (const CvError* at = &e; at != nullptr; at = at->inner()) {
      if (!at->note().empty()) note_raised_error(at->note());
    }
  } catch (const DictBridgeError& e) {
    cv_err(e).restore();
  } catch (const InternalFault& fault) {
    raise_panic(fault.what());
  }
}

}  // namespace

void install_error_translator() {
  static bool installed = false;  // guarded by the interpreter lock
  if (installed) return;
  py::register_local_exception_translator(&translate);
  installed = true;
}

void set_python_error(std::exception_ptr error) noexcept {
  try {
    translate(error);
  } catch (...) {
    py::detail::translate_exception(std::current_exception());
  }
  if (!PyErr_Occurred()) PyErr_SetString(PyExc_SystemError, "corvane: an unknown C++ exception escaped");
}

}  // namespace corvane
