// The Python class Evaluator: a standalone dispatcher over a registry of Python pricers, for
// collections of user trades. It has no native road and builds no market data: an object
// without a registered pricer is an error.
#include <pybind11/pybind11.h>

#include <string>

#include "context/pricing_context_holder.hpp"
#include "conv/corvane_error.hpp"
#include "conv/extract_requests.hpp"
#include "extension/call_pricer.hpp"
#include "extension/pricer_registry.hpp"
#include "enums/enum_class.hpp"
#include "lib/registration.hpp"
#include "lib/thread_bound.hpp"

namespace py = pybind11;

namespace corvane {
namespace {

// The registry and the guard that goes with it. The methods below take an access from `bound`
// before they touch `registry`: read for lookups and evaluation, write for adding and removing.
struct EvaluatorHolder {
  PricerRegistry registry;
  ThreadBound bound;
};

constexpr const char* kName = "Evaluator";

// Checks run from the arguments inwards: the request items, the access, the context, the request
// values, and last the pricer lookup. A bad request is therefore reported even for a trade that
// has no pricer.
py::object evaluate(const EvaluatorHolder& self, py::handle trade, py::handle context, py::handle requests) {
  std::vector<py::object> items;
  // Reading the items may run the caller's Python code, so it is done before the access is taken.
  if (!requests.is_none()) items = request_items(requests);
  // Held while the pricer runs: a pricer may look up or evaluate through this evaluator,
  // but changing its registrations under the running call is refused.
  const auto access = self.bound.read(kName);
  // Only a PricingContext is checked for being initialized; for another object held_context gives
  // null, and the pricer receives that object as it is.
  if (const PricingContextHolder* held = held_context(context)) held->require_initialized();
  // None means the value alone. An empty collection is not the same as None: it goes through
  // extract_requests like the others.
  const std::vector<Request> wanted = requests.is_none() ? std::vector<Request>{Request::Value} : extract_requests(items);
  const py::object pricer = self.registry.resolve(trade);
  if (!pricer) {
    throw CorvaneError::new_err("no pricer registered for trade type '" + python_class_name(py::type::handle_of(trade)) +
                                "'");
  }
  // The local `pricer` owns a reference, which keeps the pricer alive until its call has returned.
  return call_pricer(pricer, trade, wanted, context);
}

void build_evaluator_class(py::module_& scope) {
  py::options options;
  options.disable_function_signatures();
  py::class_<EvaluatorHolder> cls(scope, "Evaluator",
                                  "Evaluator()\n--\n\n"
                                  "Runtime dispatcher for heterogeneous Python trade collections.\n\n"
                                  "Registrations are keyed by Python trade type; a registered base class\n"
                                  "also handles its subclasses.",
                                  py::is_final());
  forbid_weak_references(cls);
  cls.def(py::init([] { return EvaluatorHolder{}; }));
  cls.def(
      "register",
      [](EvaluatorHolder& self, py::handle trade_type, py::handle pricer) {
        // The argument is checked before the write access is taken, so a non-class is refused
        // without claiming the registry.
        require_class(trade_type);
        const auto access = self.bound.write(kName);
        self.registry.add(trade_type, pricer);
      },
      py::arg("trade_type"), py::arg("pricer"),
      "register(self, trade_type, pricer)\n--\n\nAssociates a Python trade class with a pricer object.");
  cls.def(
      "unregister",
      [](EvaluatorHolder& self, py::handle trade_type) {
        require_class(trade_type);
        const auto access = self.bound.write(kName);
        // True when a registration was removed, false when the class had none of its own. A class
        // served only through a registered base gives false, and the base stays registered.
        return self.registry.remove(trade_type);
      },
      py::arg("trade_type"),
      "unregister(self, trade_type)\n--\n\nRemoves the registration for an exact Python trade class.");
  cls.def(
      "pricer_for",
      [](const EvaluatorHolder& self, py::handle trade) -> py::object {
        const auto access = self.bound.read(kName);
        py::object pricer = self.registry.resolve(trade);
        // An empty py::object is a null pointer rather than Python's None, so it has to be turned
        // into None before it goes back to the interpreter.
        return pricer ? pricer : py::none();
      },
      py::arg("trade"), "pricer_for(self, trade)\n--\n\nReturns the pricer selected for a trade, or `None`.");
  cls.def("evaluate", &evaluate, py::arg("trade"), py::arg("context"), py::arg("requests") = py::none(),
          "evaluate(self, trade, context, requests=None)\n--\n\n"
          "Evaluates a registered trade against a market-data provider.");
  // With `__len__` and no `__bool__`, Python treats an evaluator without registrations as false,
  // so `if evaluator:` tests for registrations and not for None.
  cls.def("__len__", [](const EvaluatorHolder& self) {
    const auto access = self.bound.read(kName);
    return self.registry.size();
  });
  cls.def("__repr__", [](const EvaluatorHolder& self) {
    const auto access = self.bound.read(kName);
    return "Evaluator(registrations=" + std::to_string(self.registry.size()) + ")";
  });
}
}  // namespace

void register_evaluator(py::module_& scope) { build_evaluator_class(scope); }

}  // namespace corvane
