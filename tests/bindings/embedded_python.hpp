// Test support for the Python layer's C++ side: one embedded interpreter for the whole
// test process, with `corvane` importable (built from the module's own entry point, so its
// exception translator is the one these tests exercise), and a probe that runs a callable
// and reports what it raised.
//
//   const Raised r = raised_by(py::cpp_function([] { throw CvError::invalid_value("x"); }));
#pragma once

#include <pybind11/pybind11.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::testing {

struct Raised {
  std::string type;     // module-qualified class name, e.g. "corvane.CorvaneError"
  std::string message;  // str() of the exception
  bool is_exception;    // whether `except Exception` would have caught it
};

// Calls `callable` with no arguments from Python code; empty when nothing was raised.
std::optional<Raised> raised_by(pybind11::handle callable);

// Runs `body` (C++ that may throw) and reports what Python exception its failure becomes,
// as if `body` were a bound function of the module.
std::optional<Raised> raised_by(const std::function<void()>& body);

// The message of the CorvaneError that `body` throws; "<nothing thrown>" or
// "<other exception: ...>" otherwise, so a comparison with the expected text fails readably.
std::string corvane_error_text(const std::function<void()>& body);

// The display text of the CvError that `body` throws, for comparing a conversion's message
// with the core parser's own; "<nothing thrown>" otherwise.
std::string core_error_text(const std::function<void()>& body);

// Evaluates a Python expression with the usual modules (datetime, collections) in scope.
pybind11::object py_eval(const char* expression);

}  // namespace corvane::testing
