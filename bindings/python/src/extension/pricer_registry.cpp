/*
 * Keeps pairs of trade class and pricer and picks the pricer for a trade. Classes are compared by
 * identity and appear at most once, since adding a class again replaces its pricer. The registry
 * does no thread or access checks itself; its holder has to make them around the calls.
 */
#include "extension/pricer_registry.hpp"

#include <pybind11/pybind11.h>

#include "conv/corvane_error.hpp"
#include "lib/argument_error.hpp"

namespace py = pybind11;

namespace corvane {

// Serves error messages, so a failed lookup or encoding clears its Python error and yields a
// placeholder instead of hiding the error being reported.
std::string python_class_name(py::handle cls) {
  PyObject* name = PyObject_GetAttrString(cls.ptr(), "__name__");
  if (name == nullptr) {
    PyErr_Clear();
    return "<unknown>";
  }
  const auto held = py::reinterpret_steal<py::object>(name);
  if (!PyUnicode_Check(name)) return "<unknown>";
  // Text that is not valid UTF-8 (lone surrogates) is made valid rather than refused.
  const auto encoded = py::reinterpret_steal<py::object>(PyUnicode_AsEncodedString(name, "utf-8", "replace"));
  if (!encoded) {
    PyErr_Clear();
    return "<unknown>";
  }
  return std::string(PyBytes_AS_STRING(encoded.ptr()), static_cast<std::size_t>(PyBytes_GET_SIZE(encoded.ptr())));
}

void require_class(py::handle trade_type) {
  if (!PyType_Check(trade_type.ptr())) throw argument_error("trade_type", trade_type, "type");
}

void PricerRegistry::add(py::handle trade_type, py::handle pricer) {
  PyObject* evaluate = PyObject_GetAttrString(pricer.ptr(), "evaluate");
  if (evaluate == nullptr) {
    PyErr_Clear();  // whatever the attribute read raised, the message names what is missing
    throw CorvaneError::new_err("pricer of type '" + python_class_name(py::type::handle_of(pricer)) +
                                "' must define evaluate(trade, requests, context)");
  }
  const auto method = py::reinterpret_steal<py::object>(evaluate);
  if (!PyCallable_Check(evaluate)) throw CorvaneError::new_err("pricer.evaluate must be callable");
  // A replaced pricer keeps its place in the order: after adding A, B and A again, B still counts
  // as the newest.
  for (Registration& registration : registrations_) {
    if (registration.trade_type.is(trade_type)) {
      registration.pricer = py::reinterpret_borrow<py::object>(pricer);
      return;
    }
  }
  registrations_.push_back({py::reinterpret_borrow<py::object>(trade_type), py::reinterpret_borrow<py::object>(pricer)});
}

bool PricerRegistry::remove(py::handle trade_type) {
  const std::size_t before = registrations_.size();
  std::erase_if(registrations_, [&](const Registration& r) { return r.trade_type.is(trade_type); });
  return registrations_.size() != before;
}

// Returns an empty object when nothing matches. The trade's own class and bases are tried first,
// nearest first; instance tests come second.
py::object PricerRegistry::resolve(py::handle trade) const {
  if (registrations_.empty()) return py::object();
  // The lists are copied first: an instance test runs Python code, which may change them.
  const std::vector<Registration> newest_last = registrations_;
  const py::object mro = py::type::handle_of(trade).attr("__mro__");
  // With only Base registered, a Child(Base) trade walks Child, then Base, and stops there.
  // Registering Child as well makes it win, whichever was added first.
  for (const py::handle cls : mro) {
    for (auto it = newest_last.rbegin(); it != newest_last.rend(); ++it) {
      if (it->trade_type.is(cls)) return it->pricer;
    }
  }
  // Reaches classes outside the `__mro__`, such as an abstract base class that the trade's class
  // was registered with. When several claim the trade, the newest registration wins.
  for (auto it = newest_last.rbegin(); it != newest_last.rend(); ++it) {
    const int claimed = PyObject_IsInstance(trade.ptr(), it->trade_type.ptr());
    // An exception from a class's own instance check goes to the caller instead of counting as no
    // match.
    if (claimed < 0) throw py::error_already_set();
    if (claimed == 1) return it->pricer;
  }
  return py::object();
}

}  // namespace corvane
