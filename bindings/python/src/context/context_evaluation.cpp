// PricingContext.evaluate: a Python pricer registered for the object's class first, else the
// native road, where a Trade's instrument is matched against the built-in trade classes.
// Whichever road fails, the failure carries a note naming the trade.
#include <pybind11/pybind11.h>

#include <string>
#include <vector>

#include "ad/tape.hpp"
#include "ad/tape_scopes.hpp"
#include "context/context_methods.hpp"
#include "context/native_pricing.hpp"
#include "conv/corvane_error.hpp"
#include "conv/extract_requests.hpp"
#include "conv/python_text.hpp"
#include "extension/call_pricer.hpp"
#include "lib/class_registry.hpp"
#include "lib/error_notes.hpp"
#include "trades/trade_identity.hpp"

namespace py = pybind11;

namespace corvane {
namespace {

constexpr const char* kName = "PricingContext";
constexpr const char* kNotATrade = "native pricing requires Trade(instrument, trade_date, side), not a bare instrument";

py::object evaluate_trade(const py::object& self_object, py::handle trade, py::handle requests) {
  const PricingContextHolder& self = context_self(self_object, "evaluate");
  auto access = self.bound.read(kName);
  std::vector<py::object> items;
  if (!requests.is_none()) items = request_items(requests);
  self.require_initialized();
  const std::vector<Request> wanted = requests.is_none() ? std::vector<Request>{Request::Value} : extract_requests(items);
  if (const py::object pricer = self.registry.resolve(trade)) {
    // Released first: the pricer may call back into this context, even to register pricers.
    access.release();
    return call_pricer(pricer, trade, wanted, self_object);
  }
  // Positions are built from constants: recording stays off, and the pricers switch it on
  // around their own valuation.
  const RecordingOff recording_off;
  // A book handed over whole is no instrument either, but what it needs is a loop.
  if (PyList_Check(trade.ptr()) || PyTuple_Check(trade.ptr())) {
    throw py::type_error("evaluate takes one Trade, got a " + python_type_name(trade) +
                         "; evaluate its trades one at a time");
  }
  if (is_instance_of_class(trade, "ScriptedProduct")) throw py::type_error(kScriptedProductRoad);
  if (!is_instance_of_class(trade, "Trade")) throw py::type_error(kNotATrade);
  return price_natively(self, trade, wanted);
}

py::object evaluate(const py::object& self_object, py::handle trade, py::handle requests) {
  return call_noting_failure([&] { return evaluate_trade(self_object, trade, requests); },
                             [&] { return "while evaluating " + trade_description(trade); });
}

}  // namespace

void add_evaluate_method(py::class_<PricingContextHolder>& cls) {
  cls.def("evaluate", &evaluate, py::arg("trade"), py::arg("requests") = py::none(),
          "evaluate(self, trade, requests=None)\n--\n\n"
          "Evaluates a trade.\n\n"
          "`requests` is a list of `Request` values (or their string names).\n"
          "Defaults to `[Request.Value]`.");
}

}  // namespace corvane
