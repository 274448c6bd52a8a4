#include "lib/class_registry.hpp"

#include <pybind11/pybind11.h>

#include <array>
#include <string>

#include "lib/keyword_guard.hpp"
#include "utils/internal_fault.hpp"

namespace py = pybind11;

namespace corvane {
namespace {

// Enumerations first, then dates and calendars, market data and configurations, curves and
// the element views, discount policies, the context and the extension classes, the trades,
// scripts, results and XVA. SwaptionType sits among the extension classes on purpose: the
// order is part of the module's interface (it fixes __all__), so it never changes.
constexpr std::array<std::string_view, 73> kClassOrder = {
    "Level",
    "Currency",
    "MarketIndex",
    "Side",
    "Compounding",
    "Frequency",
    "DayCounter",
    "TimeUnit",
    "BusinessDayConvention",
    "DateGenerationRule",
    "Request",
    "VolatilityType",
    "SmileType",
    "ScenarioType",
    "OptionType",
    "CapFloorType",
    "CapletFloorletType",
    "PaymentStructure",
    "Date",
    "Period",
    "Calendar",
    "QuoteStore",
    "FixingStore",
    "FxStore",
    "CurveConfiguration",
    "CreditCurveConfiguration",
    "VolatilitySurfaceConfiguration",
    "VolatilityCubeConfiguration",
    "PricerConfiguration",
    "SimulationConfiguration",
    "Scenario",
    "ZeroRateTermStructure",
    "TenorBasedZeroRateTermStructure",
    "DiscountCurve",
    "VolatilitySurface",
    "VolatilityCube",
    "Simulation",
    "SingleCurveCSADiscountPolicy",
    "FixedIncomeDiscountPolicy",
    "BondPricingAnchor",
    "PricingContext",
    "Instrument",
    "Trade",
    "Pricer",
    "MarketDataProvider",
    "Evaluator",
    "SwaptionType",
    "EquityForward",
    "EuropeanSwaption",
    "Swap",
    "CrossCurrencySwap",
    "BasisSwap",
    "FixFloatCrossCurrencySwap",
    "FixedRateBond",
    "Coupon",
    "CallScheduleEntry",
    "SteppedCouponBond",
    "FloatingRateNote",
    "FixedRateDeposit",
    "FxForward",
    "FxOption",
    "EquityOption",
    "CreditDefaultSwap",
    "CapFloor",
    "CapletFloorlet",
    "RateFutures",
    "ScriptedProduct",
    "EvaluationResults",
    "XvaConfig",
    "CsaTerms",
    "NettingSet",
    "XvaResult",
    "ExposureProfile",
};

// The type objects, made once per process. A module object built again from the module
// definition gets these same objects: pybind11 refuses to bind a C++ type twice, and the
// classes must be identical across module objects anyway.
std::array<PyObject*, kClassOrder.size()>& type_objects() {
  static std::array<PyObject*, kClassOrder.size()> types{};
  return types;
}

// The scope the builders define their classes in: a private module named "corvane",
// never imported, so building a type touches no user-visible module.
py::module_& build_scope() {
  static py::module_* scope = nullptr;  // created under the interpreter lock, never freed
  if (scope == nullptr) scope = new py::module_(py::reinterpret_steal<py::module_>(PyModule_New("corvane")));
  if (!*scope) {
    delete scope;
    scope = nullptr;
    throw py::error_already_set();
  }
  return *scope;
}

std::size_t position_of(std::string_view name) {
  for (std::size_t i = 0; i < kClassOrder.size(); ++i) {
    if (kClassOrder[i] == name) return i;
  }
  throw InternalFault("class '" + std::string(name) + "' is not in the module's class order");
}

py::handle type_object(std::size_t position, ClassBuilder build) {
  PyObject*& cached = type_objects()[position];
  if (cached == nullptr) {
    py::module_& scope = build_scope();
    build(scope);
    const std::string name(kClassOrder[position]);
    py::object made = scope.attr(name.c_str());
    if (!PyType_Check(made.ptr())) throw InternalFault("the builder of class '" + name + "' did not define a type");
    guard_keyword_names(made);
    cached = made.release().ptr();  // kept for the life of the process
  }
  return cached;
}

}  // namespace

std::span<const std::string_view> class_order() { return kClassOrder; }

py::handle registered_class(std::string_view name) { return type_objects()[position_of(name)]; }

bool is_instance_of_class(py::handle object, std::string_view name) {
  const py::handle type = registered_class(name);
  if (!type) return false;
  // The object's real type, not isinstance(): that consults a `__class__` property, which
  // can claim a class the object is not, and the caller then reads it as one.
  return PyObject_TypeCheck(object.ptr(), reinterpret_cast<PyTypeObject*>(type.ptr())) != 0;
}

void add_to_module(py::module_& module, std::string_view name, py::handle value) {
  const py::str key(name.data(), name.size());
  if (!py::hasattr(module, "__all__")) module.attr("__all__") = py::list();
  py::object all = module.attr("__all__");
  if (!py::isinstance<py::list>(all)) throw py::type_error("corvane.__all__ is not a list");
  all.cast<py::list>().append(key);
  py::setattr(module, key, value);
}

ClassRegistrar::ClassRegistrar(py::module_& module) : module_(module.ptr()) {}

void ClassRegistrar::add(std::string_view name, ClassBuilder build) {
  const std::size_t position = position_of(name);
  if (position < next_position_) {
    throw InternalFault("class '" + std::string(name) + "' is registered out of the module's class order");
  }
  next_position_ = position + 1;
  auto module = py::reinterpret_borrow<py::module_>(module_);
  add_to_module(module, name, type_object(position, build));
}

}  // namespace corvane
