// The Python classes Instrument, Pricer and MarketDataProvider: optional bases for user
// products, pricers and market-data sources. They only store, return or refuse; a pricer
// registry accepts any object with a callable `evaluate`, these just give it a shape.
// Their values are made in `__new__`, so a subclass's `__init__` may take what it likes.
#include <pybind11/pybind11.h>

#include <string>

#include "conv/python_text.hpp"
#include "extension/extension_holders.hpp"
#include "lib/argument_error.hpp"
#include "enums/enum_class.hpp"
#include "lib/registration.hpp"
#include "lib/new_instance.hpp"
#include "lib/instance_dictionary.hpp"

namespace py = pybind11;

namespace corvane {
namespace {

// The Python error must be set first, because error_already_set takes over whatever error is
// pending when it is constructed.
[[noreturn]] void raise_not_implemented(const char* message) {
  PyErr_SetString(PyExc_NotImplementedError, message);
  throw py::error_already_set();
}

// Python hands a constructor call's arguments to __new__ as well as to __init__, so a subclass
// whose __init__ takes some needs a __new__ of its own that leaves them out; the refusal says
// so rather than showing the binding's signature.
template <class Holder>
py::object allocate_without_arguments(py::handle type, const py::args& args, const py::kwargs& kwargs,
                                      const std::string& base) {
  // The holder is made here, in `__new__`, so it exists before any `__init__` runs.
  if (args.empty() && kwargs.empty()) return new_instance(type, Holder{});
  const std::string name = py::str(type.attr("__name__"));
  // The base called directly gets the short message. For a subclass the advice names the class:
  // MyPricer(curve), with MyPricer derived from Pricer, is told to give MyPricer a `__new__`.
  if (name == base) throw py::type_error(base + "() takes no arguments");
  throw py::type_error(name + "(...) passes its arguments to corvane." + base + ".__new__, which takes none: give " +
                       name + " a __new__ that leaves them out, def __new__(cls, *args, **kwargs): return "
                       "super().__new__(cls)");
}

// Shared by `__new__` and `__init__` so that both refuse the same values with the same error. Only
// a str or a subclass of it passes; an int is refused, not converted.
std::string identifier_text(py::handle identifier) {
  if (!PyUnicode_Check(identifier.ptr())) throw argument_error("identifier", identifier, "str");
  return utf8_text(identifier);
}

// Defines Instrument so that `__new__` makes a complete holder and `__init__` only updates it.
// `dynamic_attr` gives instances a `__dict__` for a subclass's own attributes, and the setup hook
// runs on the type object while pybind11 is still building it.
void build_instrument_class(py::module_& scope) {
  py::options options;
  options.disable_function_signatures();
  py::class_<InstrumentHolder> cls(scope, "Instrument",
                                   "Instrument(identifier, *_args, **_kwargs)\n--\n\n"
                                   "Optional base class for user-defined financial products.\n\n"
                                   "Subclasses may add arbitrary Python attributes and may override\n"
                                   "`identifier`. Plain Python classes can also be registered directly.",
                                   py::dynamic_attr(), py::custom_type_setup(&collect_native_dictionary_only));
  forbid_weak_references(cls);
  // Python hands the constructor call's arguments to __new__ and __init__ alike; both keep
  // the identifier and ignore the rest, which belong to the subclass.
  cls.def_static(
      "__new__",
      [](py::handle type, py::handle identifier, const py::args&, const py::kwargs&) {
        // The identifier is in place before `__init__` starts, so a subclass whose `__init__`
        // never calls this one still has it.
        return new_instance(type, InstrumentHolder{identifier_text(identifier), ThreadBound()});
      },
      py::arg("cls"), py::arg("identifier"));
  // Works on the holder that `__new__` made instead of constructing another, as py::init would.
  // The later text wins: if `__new__` got "A" and the subclass calls super().__init__("B"), the
  // identifier ends as "B".
  cls.def(
      "__init__",
      [](InstrumentHolder& self, py::handle identifier, const py::args&, const py::kwargs&) {
        // Converted before the write access is taken, so a refused identifier leaves the old one
        // in place.
        std::string text = identifier_text(identifier);
        const auto access = self.bound.write("Instrument");
        self.identifier = std::move(text);
      },
      py::arg("identifier"));
  cls.def_property_readonly(
      "identifier",
      [](const InstrumentHolder& self) {
        const auto access = self.bound.read("Instrument");
        // The lambda returns a std::string by value, so the copy is made while the access is held
        // and the Python str is built from that copy afterwards.
        return self.identifier;
      },
      "Stable product identifier used in evaluation results and diagnostics.");
  // Shows the stored identifier under the fixed name Instrument. A subclass that overrides
  // `identifier` or wants its own name shown has to define its own `__repr__`.
  cls.def("__repr__", [](const InstrumentHolder& self) {
    const auto access = self.bound.read("Instrument");
    return "Instrument(identifier='" + self.identifier + "')";
  });
}

// Defines Pricer, whose `evaluate` refuses until a subclass overrides it. The other members have
// working defaults: a discount policy that is stored and returned unread, and a market-data
// request of None.
void build_pricer_class(py::module_& scope) {
  py::options options;
  options.disable_function_signatures();
  py::class_<PricerHolder> cls(scope, "Pricer",
                               "Pricer()\n--\n\n"
                               "Optional base class for Python pricing implementations.\n\n"
                               "Override `evaluate(trade, requests, context)` and return an\n"
                               "`EvaluationResults`. The `context` is a market-data provider (normally an\n"
                               "initialized `PricingContext`), so the implementation can resolve curves,\n"
                               "volatility objects, fixings, FX, or quotes through the same boundary used\n"
                               "by built-in pricers.",
                               py::dynamic_attr(), py::custom_type_setup(&collect_native_dictionary_only));
  forbid_weak_references(cls);
  cls.def_static(
      "__new__",
      [](py::handle type, const py::args& args, const py::kwargs& kwargs) {
        return allocate_without_arguments<PricerHolder>(type, args, kwargs, "Pricer");
      },
      py::arg("cls"));
  // There is nothing left to construct, only the thread to check. The definition is still needed:
  // without an `__init__`, pybind11's default one raises TypeError. It takes no arguments, so a
  // subclass calls super().__init__() with none.
  cls.def("__init__", [](const PricerHolder& self) { self.bound.check_thread("Pricer"); });
  cls.def(
      "evaluate",
      [](const PricerHolder& self, py::handle, py::handle, py::handle) -> py::object {
        const auto access = self.bound.read("Pricer");
        // Reached when a subclass has not overridden `evaluate`, or has called it through super().
        // The registry cannot catch this at registration, since this method is itself a callable
        // `evaluate`.
        raise_not_implemented("Pricer.evaluate(trade, requests, context) must be implemented");
      },
      py::arg("_trade"), py::arg("_requests"), py::arg("_context"),
      "evaluate(self, _trade, _requests, _context)\n--\n\nEvaluates a trade. Subclasses must override this method.");
  cls.def_property_readonly(
      "discount_policy",
      [](const PricerHolder& self) -> py::object {
        const auto access = self.bound.read("Pricer");
        // The holder starts with a null object, which Python must see as None. Setting None
        // explicitly stores the None object, so the two cases look alike from Python.
        return self.discount_policy ? self.discount_policy : py::none();
      },
      "Currently installed custom discount policy object.");
  cls.def(
      "set_discount_policy",
      [](PricerHolder& self, py::object policy) {
        const auto access = self.bound.write("Pricer");
        // The holder keeps its own reference to the policy, and the one set before is released by
        // this assignment. No type is checked, so a pricer must check the policy itself if it
        // needs a certain shape.
        self.discount_policy = std::move(policy);
      },
      py::arg("policy"),
      "set_discount_policy(self, policy)\n--\n\nInstalls a custom discount policy object for the Python pricer.");
  cls.def(
      "market_data_request",
      [](const PricerHolder& self, py::handle) {
        const auto access = self.bound.read("Pricer");
        // None stands for no explicit request, so a pricer that queries the context directly need
        // not override this.
        return py::none();
      },
      py::arg("_trade"),
      "market_data_request(self, _trade)\n--\n\n"
      "Describes required market data, if the implementation uses an explicit\n"
      "request object. Python pricers may also query the context directly.");
}

// Defines MarketDataProvider, whose one property refuses until it is overridden. As with Pricer,
// the holder comes from `__new__` and the arguments are refused there.
void build_market_data_provider_class(py::module_& scope) {
  py::options options;
  options.disable_function_signatures();
  py::class_<MarketDataProviderHolder> cls(
      scope, "MarketDataProvider",
      "MarketDataProvider()\n--\n\n"
      "Optional base class for Python market-data providers.\n\n"
      "A provider may expose whichever query methods its pricers need (for\n"
      "example `curve`, `fixing`, or `fx_rate`). The only common contract is an\n"
      "`evaluation_date`. `PricingContext` is the full built-in provider, while\n"
      "ordinary Python objects can be used with the standalone `Evaluator`.",
      py::dynamic_attr(), py::custom_type_setup(&collect_native_dictionary_only));
  forbid_weak_references(cls);
  cls.def_static(
      "__new__",
      [](py::handle type, const py::args& args, const py::kwargs& kwargs) {
        return allocate_without_arguments<MarketDataProviderHolder>(type, args, kwargs, "MarketDataProvider");
      },
      py::arg("cls"));
  cls.def("__init__", [](const MarketDataProviderHolder& self) { self.bound.check_thread("MarketDataProvider"); });
  // A subclass must override this in its class body, with a property or a class attribute.
  // Assigning self.evaluation_date in `__init__` raises AttributeError, because a read-only
  // property on the class takes precedence over the instance's `__dict__`.
  cls.def_property_readonly(
      "evaluation_date",
      [](const MarketDataProviderHolder& self) -> py::object {
        const auto access = self.bound.read("MarketDataProvider");
        raise_not_implemented("MarketDataProvider.evaluation_date must be implemented");
      },
      "Reference date supplied by a concrete provider.");
}
}  // namespace

// Must run before any class that names InstrumentHolder as its base is registered, because
// pybind11 refuses a class whose base type it does not know yet.
void register_instrument(py::module_& scope) { build_instrument_class(scope); }
void register_pricer(py::module_& scope) { build_pricer_class(scope); }
void register_market_data_provider(py::module_& scope) { build_market_data_provider_class(scope); }

}  // namespace corvane
