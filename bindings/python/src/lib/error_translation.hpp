// How C++ failures become Python exceptions, in one place for the whole module: a
// CorvaneError, a core CvError or a dict bridge failure becomes corvane.CorvaneError with
// the error's text (and the notes of a CvError and the errors it wraps, each added to the
// exception with add_note), an InternalFault becomes the panic exception. The translator is local
// to this module, so another extension loaded in the same process can neither take nor
// shadow it.
//
//   install_error_translator();  // once, from the module's execution step
#pragma once

#include <exception>

namespace corvane {

// Registers the module-local translator; later calls do nothing.
void install_error_translator();

// Sets the interpreter's error for an exception caught outside any bound function (the
// module body): the translator's mapping first, pybind11's standard mapping otherwise.
void set_python_error(std::exception_ptr error) noexcept;

}  // namespace corvane
