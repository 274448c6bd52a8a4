// The registration every trade class of the swap family shares: a subclassable class
// deriving from Instrument, with an instance dictionary, whose `__new__` reads the call's
// arguments into the class's terms (so a subclass gets an instance of itself), the
// `identifier` property, and the class methods `from_dict` and `from_json`, which call the
// class with the keys as keyword arguments.
//
//   using SwapHolder = TradeTermsHolder<SwapTerms>;
//   auto cls = define_trade_class<SwapHolder>(scope, "Swap", kSwapDoc, &make_swap);
//   cls.def_property_readonly("notional", trade_property<SwapHolder>("Swap", [](const SwapTerms& t) { return t.notional; }));
#pragma once

#include <pybind11/pybind11.h>

#include <optional>
#include <string>
#include <utility>

#include "enums/enum_class.hpp"
#include "extension/extension_holders.hpp"
#include "lib/class_registry.hpp"
#include "lib/instance_dictionary.hpp"
#include "lib/new_instance.hpp"
#include "trades/trade_holders.hpp"

namespace corvane {

// Reads the call's arguments into the class's holder; the first failure is raised and no
// object is made.
template <class Holder>
using TradeMaker = Holder (*)(const pybind11::args& args, const pybind11::kwargs& kwargs);

// Adds `from_dict` and `from_json` to `cls`: both end in `cls(**fields)`.
void add_trade_class_methods(pybind11::handle cls);

// The identifier of a terms record: optional where a builder reports it missing, plain
// where the record is complete by construction.
inline const std::string& terms_identifier(const std::optional<std::string>& identifier) { return *identifier; }
inline const std::string& terms_identifier(const std::string& identifier) { return identifier; }

// A read-only property body: thread check and shared access on the object, then `read`
// applied to its terms.
template <class Holder, class Read>
auto trade_property(const char* class_name, Read read) {
  return [class_name, read](const Holder& self) {
    const auto access = self.bound.read(class_name);
    return read(self.terms);
  };
}

template <class Holder>
pybind11::class_<Holder, InstrumentHolder> define_trade_class(pybind11::module_& scope, const char* name,
                                                              const char* doc, TradeMaker<Holder> make) {
  namespace py = pybind11;
  py::class_<Holder, InstrumentHolder> cls(scope, name, doc, py::dynamic_attr(),
                                           py::custom_type_setup(&collect_native_dictionary_only));
  cls.def_static(
      "__new__",
      [make](py::handle type, const py::args& args, const py::kwargs& kwargs) {
        return new_instance(type, make(args, kwargs));
      },
      py::arg("cls"));
  // The base initialiser runs with the same arguments and stores the identifier on the
  // instrument part again, as for any Instrument: a subclass may call it with its own.
  cls.def("__init__", [](py::handle self, const py::args& args, const py::kwargs& kwargs) {
    registered_class("Instrument").attr("__init__")(self, *args, **kwargs);
  });
  cls.def_property_readonly("identifier",
                            trade_property<Holder>(name, [](const auto& terms) { return terms_identifier(terms.identifier); }));
  add_trade_class_methods(cls);
  forbid_weak_references(cls);
  return cls;
}

// The holder of a trade class around its terms (and its rate convention, where it has
// one), the instrument part carrying the same identifier and bound to the calling thread.
template <class Holder, class Terms>
Holder make_trade_holder(Terms terms, std::optional<RateConvention> rate = std::nullopt) {
  std::string identifier = terms_identifier(terms.identifier);
  return Holder{InstrumentHolder{std::move(identifier), ThreadBound()}, std::move(terms), std::move(rate)};
}

}  // namespace corvane
