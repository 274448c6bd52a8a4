// record_input: turns a Python object that may hold the module's own objects (enumeration
// values, currencies, market indices, dates, periods, ...) into plain Python data that the
// dict bridge reads, the same data a user would write by hand in a dict or a JSON file.
//
//   const pybind11::object plain = record_input(fixings);  // Date keys become "YYYY-MM-DD" texts
#pragma once

#include <pybind11/pytypes.h>

namespace corvane {

// Returns new containers at every level (the caller's objects are never changed): dicts as
// dicts, lists and tuples as lists, a dataclass instance as the dict of its fields in
// declaration order; the library's values become their text or record form, and a
// datetime.date its "YYYY-MM-DD" text; anything else is passed through unchanged.
// Containers nested deeper than the dict bridge reads are left as they are, so the bridge
// reports the depth.
pybind11::object record_input(pybind11::handle object);

}  // namespace corvane
