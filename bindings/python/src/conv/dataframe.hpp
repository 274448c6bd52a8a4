// dataframe: every tabular result of the library as a pandas DataFrame. pandas is imported
// at each call (so only a process that asks for a table ever loads it) and the columns
// keep the order given.
//
//   return dataframe({{"pillar", py::cast(labels)}, {"sensitivity", py::cast(values)}});
#pragma once

#include <pybind11/pytypes.h>

#include <string>
#include <utility>
#include <vector>

namespace corvane {

using DataFrameColumns = std::vector<std::pair<std::string, pybind11::object>>;

// Calls pandas.DataFrame with one dict of column name to column values, in column order.
// Any failure to import pandas is a CorvaneError naming the fix; pandas' own errors (for
// example columns of unequal length) propagate as it raised them.
pybind11::object dataframe(const DataFrameColumns& columns);

}  // namespace corvane
