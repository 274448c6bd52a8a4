// dataframe: every tabular result of the library as a pandas DataFrame. pandas is imported
// at each call (so only a process that asks for a table ever loads it) and the columns
// keep the order given.
//
//   return dataframe({{"pillar", py::cast(labels)}, {"sensitivity", py::cast(values)}});
//   return dataframe_of_rows(paths.values(), date_texts);   // one float column per date
#pragma once

#include <pybind11/pytypes.h>

#include <span>
#include <string>
#include <utility>
#include <vector>

namespace corvane {

using DataFrameColumns = std::vector<std::pair<std::string, pybind11::object>>;

// Calls pandas.DataFrame with one dict of column name to column values, in column order.
// Any failure to import pandas is a CorvaneError naming the fix; pandas' own errors (for
// example columns of unequal length) propagate as it raised them.
pybind11::object dataframe(const DataFrameColumns& columns);

// A frame of float columns from a block of rows (row r, column c at values[r * columns.size()
// + c]), with a range index and the names as columns: the frame dataframe() makes of the
// same numbers as lists of floats, down to its one block of values, column after column. The
// values are written into that block from C++, with no Python object per value.
// `values.size()` is a multiple of `columns.size()`.
pybind11::object dataframe_of_rows(std::span<const double> values, const std::vector<std::string>& columns);

}  // namespace corvane
