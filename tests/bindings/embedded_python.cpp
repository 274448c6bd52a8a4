/*
 * Runs one embedded interpreter for the test program, started by a GoogleTest environment before
 * the tests and ended after them. The probes run a callable or a C++ body and hand back what it
 * raised as plain values, so tests can compare strings instead of catching exceptions themselves.
 */
#include "embedded_python.hpp"

#include "conv/corvane_error.hpp"
#include "utils/cv_error.hpp"

#include <gtest/gtest.h>
#include <pybind11/embed.h>
#include <pybind11/eval.h>

extern "C" PyObject* PyInit_corvane();

// The interpreter keeps its allocations until exit on purpose; leak reports about it would
// only hide real findings in a sanitizer build.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace py = pybind11;

namespace corvane::testing {
namespace {

class EmbeddedPython final : public ::testing::Environment {
 public:
  void SetUp() override {
    // The table of built-in modules has to be extended before the interpreter starts, so this line
    // must precede emplace().
    PyImport_AppendInittab("corvane", &PyInit_corvane);
    interpreter_.emplace();
    py::module_::import("corvane");
  }
  void TearDown() override { interpreter_.reset(); }

 private:
  std::optional<py::scoped_interpreter> interpreter_;
};

// Registered during static initialisation, ahead of RUN_ALL_TESTS; GoogleTest owns and deletes the
// object.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new EmbeddedPython);

// Builds a new dict for each call, so names such as `probe` do not carry over to the next
// evaluation.
py::dict globals_with_modules() {
  py::dict globals;
  globals["__builtins__"] = py::module_::import("builtins");
  globals["datetime"] = py::module_::import("datetime");
  globals["collections"] = py::module_::import("collections");
  globals["types"] = py::module_::import("types");
  globals["corvane"] = py::module_::import("corvane");
  return globals;
}

}  // namespace

std::optional<Raised> raised_by(py::handle callable) {
  py::dict globals = globals_with_modules();
  py::exec(R"(
def probe(f):
    try:
        f()
    except BaseException as e:
        t = type(e)
        return (t.__module__ + "." + t.__qualname__, str(e), isinstance(e, Exception))
    return None
)",
           globals);
  const py::object outcome = globals["probe"](callable);
  if (outcome.is_none()) return std::nullopt;
  const auto parts = outcome.cast<py::tuple>();
  return Raised{parts[0].cast<std::string>(), parts[1].cast<std::string>(), parts[2].cast<bool>()};
}

std::optional<Raised> raised_by(const std::function<void()>& body) {
  // Passing through a bound function is what applies the exception translators; the reference
  // capture is enough because the call ends before this returns.
  return raised_by(py::cpp_function([&body] { body(); }));
}

std::string corvane_error_text(const std::function<void()>& body) {
  try {
    body();
  } catch (const CorvaneError& e) {
    return e.message();
  } catch (const std::exception& e) {
    return std::string("<other exception: ") + e.what() + ">";
  }
  return "<nothing thrown>";
}

std::string core_error_text(const std::function<void()>& body) {
  try {
    body();
  } catch (const CvError& e) {
    return e.text();
  }
  return "<nothing thrown>";
}

py::object py_eval(const char* expression) { return py::eval(expression, globals_with_modules()); }

}  // namespace corvane::testing
