#include "lib/class_registry.hpp"

#include <pybind11/pybind11.h>

#include <array>
#include <string>
#include <vector>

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

// Filled during static initialisation, before any Python code runs, then only read. The
// builders live in a function-local static so units may register in any order.
struct Registrations {
  std::array<ClassBuilder, kClassOrder.size()> builders{};
  std::vector<std::string> faults;  // reported at import, when an exception can be raised
};

Registrations& registrations() {
  static Registrations instance;
  return instance;
}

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

py::handle type_object(std::size_t position) {
  PyObject*& cached = type_objects()[position];
  if (cached == nullptr) {
    py::module_& scope = build_scope();
    registrations().builders[position](scope);
    const std::string name(kClassOrder[position]);
    py::object made = scope.attr(name.c_str());
    if (!PyType_Check(made.ptr())) throw InternalFault("the builder of class '" + name + "' did not define a type");
    cached = made.release().ptr();  // kept for the life of the process
  }
  return cached;
}

}  // namespace

ClassRegistration::ClassRegistration(std::string_view name, ClassBuilder build) noexcept {
  Registrations& all = registrations();
  try {
    for (std::size_t i = 0; i < kClassOrder.size(); ++i) {
      if (kClassOrder[i] != name) continue;
      if (all.builders[i] != nullptr) {
        all.faults.push_back("class '" + std::string(name) + "' is registered twice");
      } else {
        all.builders[i] = build;
      }
      return;
    }
    all.faults.push_back("class '" + std::string(name) + "' is not in the module's class order");
  } catch (...) {
    // Only an allocation failure during static initialisation lands here; the class is
    // then simply absent, which the missing attribute makes plain.
  }
}

std::span<const std::string_view> class_order() { return kClassOrder; }

py::handle registered_class(std::string_view name) {
  for (std::size_t i = 0; i < kClassOrder.size(); ++i) {
    if (kClassOrder[i] == name) return type_objects()[i];
  }
  throw InternalFault("class '" + std::string(name) + "' is not in the module's class order");
}

bool is_instance_of_class(py::handle object, std::string_view name) {
  const py::handle type = registered_class(name);
  if (!type) return false;
  const int result = PyObject_IsInstance(object.ptr(), type.ptr());
  if (result < 0) throw py::error_already_set();
  return result == 1;
}

void add_to_module(py::module_& module, std::string_view name, py::handle value) {
  const py::str key(name.data(), name.size());
  if (!py::hasattr(module, "__all__")) module.attr("__all__") = py::list();
  py::object all = module.attr("__all__");
  if (!py::isinstance<py::list>(all)) throw py::type_error("corvane.__all__ is not a list");
  all.cast<py::list>().append(key);
  py::setattr(module, key, value);
}

void register_classes(py::module_& module) {
  const Registrations& all = registrations();
  if (!all.faults.empty()) throw InternalFault(all.faults.front());
  for (std::size_t i = 0; i < kClassOrder.size(); ++i) {
    if (all.builders[i] == nullptr) continue;
    add_to_module(module, kClassOrder[i], type_object(i));
  }
}

}  // namespace corvane
