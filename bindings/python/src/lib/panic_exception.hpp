// The panic exception: how a broken internal invariant (an InternalFault) reaches Python.
// It derives from BaseException only, so `except Exception` handlers that catch library
// failures never swallow a bug; it is deliberately not an attribute of the module.
//
//   catch (const InternalFault& fault) { raise_panic(fault.what()); return nullptr; }
#pragma once

#include <Python.h>

#include <string_view>

namespace corvane {

// Prints a short report on the standard error stream, then sets the panic exception
// carrying `what` as the interpreter's current exception.
void raise_panic(std::string_view what) noexcept;

// The process-wide panic exception class (borrowed), created on the first call; null only
// if the interpreter refused to create it, with its error set.
PyObject* panic_exception_type() noexcept;

}  // namespace corvane
