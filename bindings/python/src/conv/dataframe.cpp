#include "conv/dataframe.hpp"

#include <pybind11/pybind11.h>

#include "conv/corvane_error.hpp"

namespace py = pybind11;

namespace corvane {

py::object dataframe(const DataFrameColumns& columns) {
  const py::str name("pandas");
  auto pandas = py::reinterpret_steal<py::object>(PyImport_Import(name.ptr()));
  if (!pandas) {
    // A broken installation is as unusable as a missing one; the fix is the same.
    PyErr_Clear();
    throw CorvaneError::new_err("pandas is required for DataFrame results (pip install pandas)");
  }
  py::dict table;
  for (const auto& [column, values] : columns) table[py::str(column)] = values;
  return pandas.attr("DataFrame")(table);
}

}  // namespace corvane
