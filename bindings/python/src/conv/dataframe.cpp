#include "conv/dataframe.hpp"

#include <pybind11/pybind11.h>

#include <algorithm>
#include <cstddef>

#include "conv/corvane_error.hpp"
#include "conv/python_text.hpp"

namespace py = pybind11;

namespace corvane {
namespace {

// numpy's array maker, looked up once rather than for every frame (see KeptAttribute: never
// by a function-local static).
constinit KeptAttribute numpy_empty("numpy", "empty");

py::object pandas_module() {
  const py::str name("pandas");
  auto pandas = py::reinterpret_steal<py::object>(PyImport_Import(name.ptr()));
  if (!pandas) {
    // A broken installation is as unusable as a missing one; the fix is the same.
    PyErr_Clear();
    throw CorvaneError::new_err("pandas is required for DataFrame results (pip install pandas)");
  }
  return pandas;
}

// out[c * n_rows + r] = values[r * n_columns + c], tile by tile so that both sides stay in
// the cache.
void transpose(std::span<const double> values, std::size_t n_rows, std::size_t n_columns, double* out) {
  constexpr std::size_t kTile = 32;
  for (std::size_t r0 = 0; r0 < n_rows; r0 += kTile) {
    const std::size_t r1 = std::min(n_rows, r0 + kTile);
    for (std::size_t c0 = 0; c0 < n_columns; c0 += kTile) {
      const std::size_t c1 = std::min(n_columns, c0 + kTile);
      for (std::size_t c = c0; c < c1; ++c) {
        for (std::size_t r = r0; r < r1; ++r) out[c * n_rows + r] = values[r * n_columns + c];
      }
    }
  }
}

}  // namespace

py::object dataframe(const DataFrameColumns& columns) {
  py::object pandas = pandas_module();
  py::dict table;
  for (const auto& [column, values] : columns) table[py::str(column)] = values;
  return pandas.attr("DataFrame")(table);
}

py::object dataframe_of_rows(std::span<const double> values, const std::vector<std::string>& columns) {
  py::object pandas = pandas_module();
  const std::size_t n_columns = columns.size();
  const std::size_t n_rows = n_columns == 0 ? 0 : values.size() / n_columns;
  // pandas keeps a frame's floats as one (columns x rows) block; handed the transpose of such
  // an array it keeps the array itself, so the block is this array with nothing copied.
  // numpy (loaded with pandas) makes the array and it is filled through the buffer protocol:
  // pybind11's numpy support keeps numpy's C API in a static whose initialiser imports numpy,
  // and two threads reaching it together would wait on each other for good.
  const py::object block =
      py::handle(numpy_empty.get())(py::make_tuple(n_columns, n_rows), py::arg("dtype") = "float64");
  {
    Py_buffer view;
    if (PyObject_GetBuffer(block.ptr(), &view, PyBUF_C_CONTIGUOUS | PyBUF_WRITABLE) != 0) throw py::error_already_set();
    const struct Release {
      Py_buffer* view;
      ~Release() { PyBuffer_Release(view); }
    } release{&view};
    transpose(values, n_rows, n_columns, static_cast<double*>(view.buf));
  }
  py::list names(n_columns);
  for (std::size_t c = 0; c < n_columns; ++c) {
    PyList_SET_ITEM(names.ptr(), static_cast<Py_ssize_t>(c), py::str(columns[c]).release().ptr());
  }
  return pandas.attr("DataFrame")(block.attr("T"), py::arg("columns") = names);
}

}  // namespace corvane
