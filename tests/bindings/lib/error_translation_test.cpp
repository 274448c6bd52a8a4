/*
 * Throws C++ exceptions from bound functions and checks the Python exception each one becomes,
 * mainly by qualified class name, text and whether `except Exception` would catch it. CvError,
 * CorvaneError and DictBridgeError end up as corvane.CorvaneError, an InternalFault as a
 * PanicException outside Exception, and a standard exception as pybind11 maps it. The last test
 * does the same for an exception caught in plain C++ and passed to set_python_error.
 */
#include "lib/error_translation.hpp"

#include <gtest/gtest.h>
#include <pybind11/eval.h>

#include <stdexcept>

#include "conv/corvane_error.hpp"
#include "conv/dict_bridge.hpp"
#include "embedded_python.hpp"
#include "utils/cv_error.hpp"
#include "utils/internal_fault.hpp"

namespace py = pybind11;

namespace corvane {
namespace {

using testing::raised_by;

TEST(ErrorTranslation, CoreErrorsBecomeCorvaneErrorWithTheirExactText) {
  const struct {
    const char* name;
    CvError error;
    const char* text;
  } cases[] = {
      {"plain", CvError::invalid_value("Notional must be positive, got -1"),
       "Invalid value error: Notional must be positive, got -1"},
      {"no detail", CvError::node_not_indexed(), "Node not indexed in tape"},
      {"nested context",
       CvError::context("bootstrapping discount curves",
                        CvError::context("SOFR", CvError::solver("Newton did not converge"))),
       "bootstrapping discount curves: SOFR: Solver error: Newton did not converge"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Throws a copy of the stored error; raised_by supplies the bound function around the lambda,
    // where the translation takes place.
    const auto raised = raised_by([&] { throw c.error; });
    ASSERT_TRUE(raised);
    EXPECT_EQ(raised->type, "corvane.CorvaneError");
    EXPECT_EQ(raised->message, c.text);
    EXPECT_TRUE(raised->is_exception);
  }
}

TEST(ErrorTranslation, CorvaneErrorValuesRaiseTheModulesExceptionClass) {
  const auto raised = raised_by([] { throw CorvaneError::new_err("pandas is required for DataFrame results (pip install pandas)"); });
  ASSERT_TRUE(raised);
  EXPECT_EQ(raised->type, "corvane.CorvaneError");
  EXPECT_EQ(raised->message, "pandas is required for DataFrame results (pip install pandas)");

  // Here cv_err makes the conversion before the throw; a DictBridgeError thrown as it is has its
  // own test below.
  const auto bridge = raised_by([] { throw cv_err(DictBridgeError("dict keys must have type str")); });
  ASSERT_TRUE(bridge);
  EXPECT_EQ(bridge->type, "corvane.CorvaneError");
  EXPECT_EQ(bridge->message, "dict keys must have type str");

  py::object error_class = py::module_::import("corvane").attr("CorvaneError");
  // C++ and Python must share one class object, or an `except corvane.CorvaneError` in Python
  // would miss errors raised from C++.
  EXPECT_TRUE(error_class.is(py::handle(corvane_error_type())));
  try {
    py::exec("raise err('one message')", py::dict(py::arg("err") = error_class));
    FAIL() << "nothing raised";
  } catch (py::error_already_set& e) {
    EXPECT_EQ(py::len(e.value().attr("args")), 1U);
    EXPECT_EQ(py::str(e.value()).cast<std::string>(), "one message");
  }
}

TEST(ErrorTranslation, DictBridgeFailuresBecomeCorvaneErrorWithTheirExactText) {
  const auto raised = raised_by([] { throw DictBridgeError("recursion limit exceeded"); });
  ASSERT_TRUE(raised);
  EXPECT_EQ(raised->type, "corvane.CorvaneError");
  EXPECT_EQ(raised->message, "recursion limit exceeded");
  EXPECT_TRUE(raised->is_exception);
}

TEST(ErrorTranslation, InternalFaultIsAPanicThatExceptionHandlersDoNotCatch) {
  ::testing::internal::CaptureStderr();
  const auto raised = raised_by([] { throw InternalFault("tape mark 7 exceeds length 3"); });
  // Ends the capture before the assertions: a failing ASSERT_TRUE returns at once and would leave
  // stderr captured for the tests that follow.
  const std::string report = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(raised);
  EXPECT_EQ(raised->type, "corvane_runtime.PanicException");
  EXPECT_EQ(raised->message, "tape mark 7 exceeds length 3");
  // The probe catches BaseException, which is how it can still report this one.
  EXPECT_FALSE(raised->is_exception);
  EXPECT_NE(report.find("internal fault: tape mark 7 exceeds length 3"), std::string::npos) << report;
}

TEST(ErrorTranslation, OtherExceptionsKeepPybind11sStandardMapping) {
  const auto raised = raised_by([] { throw std::out_of_range("index 9 of 3"); });
  ASSERT_TRUE(raised);
  EXPECT_EQ(raised->type, "builtins.IndexError");
  EXPECT_EQ(raised->message, "index 9 of 3");
}

TEST(ErrorTranslation, ExceptionsCaughtOutsideBoundFunctionsMapTheSameWay) {
  try {
    throw CvError::not_found("Discount curve not found for index SOFR");
  } catch (...) {
    set_python_error(std::current_exception());
  }
  ASSERT_TRUE(PyErr_Occurred());
  // Takes over the pending error and clears the indicator, so the next test starts without one; it
  // needs an error to be set, hence the ASSERT before it.
  py::error_already_set error;
  EXPECT_TRUE(error.matches(corvane_error_type()));
  EXPECT_EQ(py::str(error.value()).cast<std::string>(), "Not found error: Discount curve not found for index SOFR");
}

}  // namespace
}  // namespace corvane
