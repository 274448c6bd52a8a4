// Owned references to the items of a Python container, taken in one step before any item
// is read. Reading an item may run the caller's Python code (isinstance consults a
// `__class__` property, a str subclass key its `__eq__` and `__hash__`, a number its
// `__float__`), and that code may change or empty the container: a borrowed reference would
// then point at a freed object, a live index past the end.
//
//   for (const auto& [key, value] : dict_items(obj)) read(key, value);
#pragma once

#include <pybind11/pytypes.h>

#include <utility>
#include <vector>

namespace corvane {

using OwnedPairs = std::vector<std::pair<pybind11::object, pybind11::object>>;

// The (key, value) pairs of a dict (or an object of a dict subclass) in iteration order.
OwnedPairs dict_items(pybind11::handle dict);

// The elements of a list or tuple (subclasses included) as they stand now; any other object
// is iterated once, as list(obj) would (the error of a failing __iter__ passes through).
std::vector<pybind11::object> sequence_items(pybind11::handle sequence);

}  // namespace corvane
