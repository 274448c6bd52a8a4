#include "conv/dataframe.hpp"

#include <gtest/gtest.h>
#include <pybind11/pybind11.h>

#include <string>
#include <vector>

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

// The frame of a block of rows is the frame of the same numbers given as lists of floats,
// also its index, column labels, dtypes and column layout; tiles of the copy are 32 wide, so
// 70 x 33 crosses their edges.
TEST(DataFrame, OfRowsIsTheFrameOfTheSameColumnsAsLists) {
  const struct {
    std::size_t n_rows, n_columns;
  } cases[] = {{3, 2}, {70, 33}, {1, 1}, {0, 3}};
  py::object testing_module = py::module_::import("pandas.testing");
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.n_rows) + " x " + std::to_string(c.n_columns));
    std::vector<double> values(c.n_rows * c.n_columns);
    for (std::size_t k = 0; k < values.size(); ++k) values[k] = 0.1 * static_cast<double>(k) - 1.0 / 3.0;
    std::vector<std::string> names;
    DataFrameColumns lists;
    for (std::size_t j = 0; j < c.n_columns; ++j) {
      names.push_back("2025-" + std::to_string(j));
      py::list column;
      for (std::size_t r = 0; r < c.n_rows; ++r) column.append(values[r * c.n_columns + j]);
      lists.emplace_back(names.back(), column);
    }
    const py::object expected = dataframe(lists);
    const py::object frame = dataframe_of_rows(values, names);
    // Exact values, and the same classes of index and column labels (a range index stays one).
    EXPECT_NO_THROW(testing_module.attr("assert_frame_equal")(frame, expected, py::arg("check_exact") = true,
                                                              py::arg("check_index_type") = true,
                                                              py::arg("check_column_type") = true));
    if (c.n_rows > 0) {
      const py::object column = frame.attr("iloc")[py::make_tuple(py::slice(0, c.n_rows, 1), c.n_columns - 1)];
      EXPECT_TRUE(column.attr("to_numpy")().attr("flags").attr("c_contiguous").cast<bool>());
      EXPECT_EQ(frame.attr("iloc")[py::make_tuple(c.n_rows - 1, 0)].cast<double>(), values[(c.n_rows - 1) * c.n_columns]);
    }
  }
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
