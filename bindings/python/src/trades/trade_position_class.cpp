// The Python class Trade: a position in an instrument (any Python object, held by
// reference and never converted here) with the position's own data. Amounts are sizes:
// direction is the side's business, so a negative amount is refused rather than read as
// the opposite side.
#include <pybind11/pybind11.h>

#include <array>
#include <cmath>

#include "conv/extract_dates.hpp"
#include "conv/extract_enums.hpp"
#include "conv/holders.hpp"
#include "conv/python_text.hpp"
#include "enums/enum_class.hpp"
#include "lib/registration.hpp"
#include "lib/instance_dictionary.hpp"
#include "lib/new_instance.hpp"
#include "trades/trade_arguments.hpp"
#include "trades/trade_holders.hpp"

namespace py = pybind11;

namespace corvane {
namespace {

constexpr const char* kTradeDoc =
    "Trade(instrument, trade_date, side=None, *, notional=None, domestic_notional=None, foreign_notional=None, "
    "num_contracts=1.0, pricing_anchor=None, settlement_date=None, spread_day_counter=None)\n--\n\n"
    "Generic position in an instrument.\n\n"
    "This class mirrors the core position contract while remaining subclassable so\n"
    "that a Python trade can carry any product-specific state it needs.";

constexpr std::array<Parameter, 11> kTradeParameters = {{
    {"instrument", true},
    {"trade_date", true},
    {"side", false},
    {"notional", false, true},
    {"domestic_notional", false, true},
    {"foreign_notional", false, true},
    {"num_contracts", false, true},
    {"pricing_anchor", false, true},
    {"settlement_date", false, true},
    {"spread_day_counter", false, true},
}};

void require_size(const std::optional<double>& amount) {
  // Negative zero passes: it is not below zero.
  if (amount && (!std::isfinite(*amount) || *amount < 0.0)) {
    throw py::value_error("position amounts must be finite and non-negative; use side for direction");
  }
}

TradeHolder make_trade(const py::args& call_args, const py::kwargs& kwargs) {
  const CallArguments args("Trade", kTradeParameters, call_args, kwargs);
  // Any object may be the instrument of a position a Python pricer values, but None is no
  // product: taken, it would fail only when the position is priced.
  if (args.at("instrument").is_none()) {
    throw py::type_error(
        "Trade(): argument 'instrument' must be the product held (a Swap, an FxForward or another trade class, or "
        "an Instrument subclass), not None");
  }
  TradePositionTerms terms;
  terms.notional = optional_float_argument(args, "notional");
  terms.domestic_notional = optional_float_argument(args, "domestic_notional");
  terms.foreign_notional = optional_float_argument(args, "foreign_notional");
  terms.num_contracts = args.at("num_contracts") ? float_argument(args, "num_contracts") : 1.0;
  for (const auto& amount : {terms.notional, terms.domestic_notional, terms.foreign_notional,
                             std::optional<double>(terms.num_contracts)}) {
    require_size(amount);
  }
  terms.trade_date = date_argument(args, "trade_date");
  if (args.given("side")) terms.side = extract_side(args.at("side"));
  if (args.given("pricing_anchor")) terms.pricing_anchor = pricing_anchor_argument(args.at("pricing_anchor"));
  if (args.given("settlement_date")) {
    terms.settlement_date = date_argument(args, "settlement_date");
  }
  if (args.given("spread_day_counter")) terms.spread_day_counter = extract_day_counter(args.at("spread_day_counter"));
  return TradeHolder{py::reinterpret_borrow<py::object>(args.at("instrument")), std::move(terms), ThreadBound(),
                     KeptNativePosition()};
}

// The holder of a Trade object, or null while its value is not yet in place (the
// collector may visit an object between allocation and construction).
TradeHolder* constructed_holder(PyObject* self) {
  auto* instance = reinterpret_cast<py::detail::instance*>(self);
  py::detail::value_and_holder slot = instance->get_value_and_holder(py::detail::get_type_info(typeid(TradeHolder)));
  return slot.holder_constructed() ? slot.template value_ptr<TradeHolder>() : nullptr;
}

// A Trade holds its instrument by reference, and the instrument may hold the Trade (a
// product that keeps its positions): the collector must see that reference, or such a
// cycle would never be freed.
int traverse_trade(PyObject* self, visitproc visit, void* arg) {
  if (const int failed = visit_native_dictionary(self, &traverse_trade, visit, arg)) return failed;
  if (const TradeHolder* holder = constructed_holder(self)) Py_VISIT(holder->instrument.ptr());
  Py_VISIT(Py_TYPE(self));
  return 0;
}

int clear_trade(PyObject* self) {
  clear_native_dictionary(self, &traverse_trade);
  if (TradeHolder* holder = constructed_holder(self)) holder->instrument = py::none();
  return 0;
}

void take_part_in_garbage_collection(PyHeapTypeObject* heap_type) {
  PyTypeObject* type = &heap_type->ht_type;
  type->tp_flags |= Py_TPFLAGS_HAVE_GC;
  type->tp_traverse = &traverse_trade;
  type->tp_clear = &clear_trade;
}

py::object optional_float(const std::optional<double>& value) {
  return value ? py::object(py::float_(*value)) : py::object(py::none());
}

template <class Read>
auto position_property(Read read) {
  return [read](const TradeHolder& self) {
    const auto access = self.bound.read("Trade");
    return read(self);
  };
}

void build_trade_class(py::module_& scope) {
  py::options options;
  options.disable_function_signatures();
  py::class_<TradeHolder> cls(scope, "Trade", kTradeDoc, py::dynamic_attr(),
                              py::custom_type_setup(&take_part_in_garbage_collection));
  // Built in __new__, so a subclass's __init__ may take what it likes; the subclass's
  // call reaches this constructor with the same arguments.
  cls.def_static(
      "__new__",
      [](py::handle type, const py::args& args, const py::kwargs& kwargs) {
        return new_instance(type, make_trade(args, kwargs));
      },
      py::arg("cls"));
  cls.def("__init__", [](const TradeHolder& self, const py::args&, const py::kwargs&) {
    self.bound.check_thread("Trade");
  });
  cls.def_property_readonly("instrument", position_property([](const TradeHolder& t) { return t.instrument; }),
                            "Instrument held by this position.");
  cls.def_property_readonly("trade_date",
                            position_property([](const TradeHolder& t) { return DateHolder{t.terms.trade_date}; }),
                            "Execution date.");
  cls.def_property_readonly(
      "side", position_property([](const TradeHolder& t) { return EnumClass<SideTraits>::from_core(t.terms.side); }),
      "Pay/receive direction.");
  cls.def_property_readonly("notional",
                            position_property([](const TradeHolder& t) { return optional_float(t.terms.notional); }),
                            "Position amount; None uses the instrument's contractual amount.");
  cls.def_property_readonly(
      "domestic_notional",
      position_property([](const TradeHolder& t) { return optional_float(t.terms.domestic_notional); }));
  cls.def_property_readonly(
      "foreign_notional",
      position_property([](const TradeHolder& t) { return optional_float(t.terms.foreign_notional); }));
  cls.def_property_readonly("num_contracts",
                            position_property([](const TradeHolder& t) { return t.terms.num_contracts; }));
  cls.def_property_readonly("pricing_anchor", position_property([](const TradeHolder& t) -> py::object {
                              if (!t.terms.pricing_anchor) return py::none();
                              return py::cast(BondPricingAnchorHolder{*t.terms.pricing_anchor});
                            }));
  cls.def_property_readonly("settlement_date", position_property([](const TradeHolder& t) -> py::object {
                              if (!t.terms.settlement_date) return py::none();
                              return py::cast(DateHolder{*t.terms.settlement_date});
                            }));
  cls.def_property_readonly("spread_day_counter", position_property([](const TradeHolder& t) -> py::object {
                              if (!t.terms.spread_day_counter) return py::none();
                              return EnumClass<DayCounterTraits>::from_core(*t.terms.spread_day_counter);
                            }));
  cls.def(
      "with_pricing_anchor",
      [](const TradeHolder& self, py::handle anchor) {
        const BondPricingAnchor taken = pricing_anchor_argument(anchor);
        const auto access = self.bound.read("Trade");
        TradePositionTerms terms = self.terms;
        terms.pricing_anchor = taken;
        // Always the class Trade itself: a subclass's own state is not known here.
        return TradeHolder{self.instrument, std::move(terms), ThreadBound(), KeptNativePosition()};
      },
      py::arg("anchor"),
      "with_pricing_anchor(self, anchor)\n--\n\n"
      "Returns another position in the same instrument with a different bond anchor.");
  cls.def("__repr__", position_property([](const TradeHolder& t) {
            return "Trade(instrument=" + utf8_text(py::repr(t.instrument)) + ", trade_date='" +
                   t.terms.trade_date.to_string() + "', side=" + std::string(name(t.terms.side)) + ")";
          }));
  forbid_weak_references(cls);
}
}  // namespace

void register_trade(py::module_& scope) { build_trade_class(scope); }

}  // namespace corvane
