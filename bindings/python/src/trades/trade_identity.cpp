/*
 * Finds a printable name for a trade in error messages: a Trade is first replaced by its
 * instrument, then the `identifier` attribute is read, and the Python type name stands in when
 * that gives no str.
 */
#include "trades/trade_identity.hpp"

#include <pybind11/pybind11.h>

#include "conv/holders.hpp"
#include "conv/python_text.hpp"
#include "trades/trade_holders.hpp"

namespace py = pybind11;

namespace corvane {
namespace {

// What carries the identifier: a Trade's instrument, or the object itself.
py::handle identified_product(py::handle trade) {
  if (const TradeHolder* position = held<TradeHolder>(trade)) return position->instrument;
  return trade;
}

}  // namespace

std::optional<std::string> trade_identifier(py::handle trade) {
  const py::handle product = identified_product(trade);
  const auto identifier = py::reinterpret_steal<py::object>(PyObject_GetAttrString(product.ptr(), "identifier"));
  if (!identifier) {
    // The pending Python error must be cleared, or it would surface in a later, unrelated call.
    PyErr_Clear();
    return std::nullopt;
  }
  if (!PyUnicode_Check(identifier.ptr())) return std::nullopt;
  return utf8_text(identifier);
}

std::string trade_description(py::handle trade) {
  if (const auto identifier = trade_identifier(trade)) return "trade '" + *identifier + "'";
  return "trade of class '" + python_type_name(identified_product(trade)) + "'";
}

}  // namespace corvane
