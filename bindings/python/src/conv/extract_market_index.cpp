#include "conv/extract_market_index.hpp"

#include <pybind11/pybind11.h>

#include "conv/holders.hpp"
#include "conv/parse_str_enum.hpp"
#include "conv/python_text.hpp"
#include "conv/record_conversion.hpp"

namespace py = pybind11;

namespace corvane {

MarketIndex extract_market_index(py::handle obj) {
  if (const MarketIndexHolder* index = held<MarketIndexHolder>(obj)) return index->value;
  // Text is read as in a record, where only the plain names are valid; the Python class's
  // own `parse` is more lenient on purpose and is not used here.
  if (PyUnicode_Check(obj.ptr())) return parse_str_enum<MarketIndex>(utf8_text(obj), "market index");
  if (PyDict_Check(obj.ptr())) return from_py<MarketIndex>(obj, "market index");
  throw CorvaneError::new_err("invalid market index: expected a MarketIndex, string, or native tagged dict, got " +
                              python_type_name(obj));
}

}  // namespace corvane
