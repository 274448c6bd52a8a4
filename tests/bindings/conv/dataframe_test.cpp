#include "conv/dataframe.hpp"

#include <gtest/gtest.h>
#include <pybind11/pybind11.h>

#include "embedded_python.hpp"

namespace py = pybind11;

namespace corvane {
namespace {

using testing::corvane_error_text;
using testing::py_eval;

TEST(DataFrame, KeepsTheColumnsInTheOrderGiven) {
  const py::object frame = dataframe({{"pillar", py_eval("['1Y', '2Y']")}, {"sensitivity", py_eval("[0.5, -1.25]")},
                                      {"currency", py_eval("['USD', 'EUR']")}});
  EXPECT_EQ(py::str(py::type::handle_of(frame).attr("__name__")).cast<std::string>(), "DataFrame");
  EXPECT_TRUE(py::list(frame.attr("columns")).equal(py_eval("['pillar', 'sensitivity', 'currency']")));
  EXPECT_EQ(frame.attr("iloc")[py::make_tuple(1, 1)].cast<double>(), -1.25);
}

TEST(DataFrame, LetsPandasReportItsOwnErrors) {
  try {
    (void)dataframe({{"a", py_eval("[1, 2]")}, {"b", py_eval("[1]")}});
    FAIL() << "built";
  } catch (py::error_already_set& e) {
    EXPECT_TRUE(e.matches(PyExc_ValueError));
  }
}

TEST(DataFrame, AnyFailureToImportPandasNamesTheFix) {
  // None in sys.modules makes the import fail, as a missing or broken installation does.
  py::object modules = py::module_::import("sys").attr("modules");
  const py::object saved = modules.attr("get")("pandas");
  modules["pandas"] = py::none();
  const std::string message = corvane_error_text([] { (void)dataframe({{"a", py_eval("[1]")}}); });
  const bool error_left_set = PyErr_Occurred() != nullptr;
  if (saved.is_none()) {
    modules.attr("pop")("pandas");
  } else {
    modules["pandas"] = saved;
  }
  EXPECT_EQ(message, "pandas is required for DataFrame results (pip install pandas)");
  EXPECT_FALSE(error_left_set);
}

}  // namespace
}  // namespace corvane
