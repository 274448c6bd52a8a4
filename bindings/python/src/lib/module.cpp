// Entry point of the corvane extension module. The entry point is written by hand rather
// than with pybind11's module macro because the module uses multi-phase initialisation:
// PyInit_corvane only hands over the definition, and the interpreter creates the module
// object and runs the execution step on it. That lets the module be executed again for a
// new module object (importlib re-execution) with the same classes and exception type.
#include <Python.h>

#include <pybind11/pybind11.h>

#include "conv/corvane_error.hpp"
#include "lib/class_registry.hpp"
#include "lib/error_translation.hpp"
#include "lib/registration.hpp"

namespace py = pybind11;

namespace corvane {
namespace {

// The classes in the module's fixed order: it is part of the module's interface (it fixes
// __all__), so a new class takes its reserved place and nothing moves.
void register_classes(py::module_& module) {
  ClassRegistrar classes(module);
  classes.add("Level", &register_level);
  classes.add("Currency", &register_currency);
  classes.add("MarketIndex", &register_market_index);
  classes.add("Side", &register_side);
  classes.add("Compounding", &register_compounding);
  classes.add("Frequency", &register_frequency);
  classes.add("DayCounter", &register_day_counter);
  classes.add("TimeUnit", &register_time_unit);
  classes.add("BusinessDayConvention", &register_business_day_convention);
  classes.add("DateGenerationRule", &register_date_generation_rule);
  classes.add("Request", &register_request);
  classes.add("VolatilityType", &register_volatility_type);
  classes.add("SmileType", &register_smile_type);
  classes.add("ScenarioType", &register_scenario_type);
  classes.add("OptionType", &register_option_type);
  classes.add("CapFloorType", &register_cap_floor_type);
  classes.add("CapletFloorletType", &register_caplet_floorlet_type);
  classes.add("PaymentStructure", &register_payment_structure);
  classes.add("Date", &register_date);
  classes.add("Period", &register_period);
  classes.add("Calendar", &register_calendar);
  classes.add("QuoteStore", &register_quote_store);
  classes.add("FixingStore", &register_fixing_store);
  classes.add("FxStore", &register_fx_store);
  classes.add("CurveConfiguration", &register_curve_configuration);
  classes.add("CreditCurveConfiguration", &register_credit_curve_configuration);
  classes.add("VolatilitySurfaceConfiguration", &register_volatility_surface_configuration);
  classes.add("VolatilityCubeConfiguration", &register_volatility_cube_configuration);
  classes.add("PricerConfiguration", &register_pricer_configuration);
  classes.add("SimulationConfiguration", &register_simulation_configuration);
  classes.add("Scenario", &register_scenario);
  classes.add("ZeroRateTermStructure", &register_zero_rate_term_structure);
  classes.add("TenorBasedZeroRateTermStructure", &register_tenor_based_zero_rate_term_structure);
  classes.add("DiscountCurve", &register_discount_curve);
  classes.add("VolatilitySurface", &register_volatility_surface);
  classes.add("VolatilityCube", &register_volatility_cube);
  classes.add("Simulation", &register_simulation);
  classes.add("SingleCurveCSADiscountPolicy", &register_single_curve_csa_discount_policy);
  classes.add("FixedIncomeDiscountPolicy", &register_fixed_income_discount_policy);
  classes.add("BondPricingAnchor", &register_bond_pricing_anchor);
  classes.add("PricingContext", &register_pricing_context);
  classes.add("Instrument", &register_instrument);
  classes.add("Trade", &register_trade);
  classes.add("Pricer", &register_pricer);
  classes.add("MarketDataProvider", &register_market_data_provider);
  classes.add("Evaluator", &register_evaluator);
  classes.add("SwaptionType", &register_swaption_type);
  classes.add("EquityForward", &register_equity_forward);
  classes.add("EuropeanSwaption", &register_european_swaption);
  classes.add("Swap", &register_swap);
  classes.add("CrossCurrencySwap", &register_cross_currency_swap);
  classes.add("BasisSwap", &register_basis_swap);
  classes.add("FixFloatCrossCurrencySwap", &register_fix_float_cross_currency_swap);
  classes.add("FixedRateBond", &register_fixed_rate_bond);
  classes.add("Coupon", &register_coupon);
  classes.add("CallScheduleEntry", &register_call_schedule_entry);
  classes.add("SteppedCouponBond", &register_stepped_coupon_bond);
  classes.add("FloatingRateNote", &register_floating_rate_note);
  classes.add("FixedRateDeposit", &register_fixed_rate_deposit);
  classes.add("FxForward", &register_fx_forward);
  classes.add("FxOption", &register_fx_option);
  classes.add("EquityOption", &register_equity_option);
  classes.add("CreditDefaultSwap", &register_credit_default_swap);
  classes.add("CapFloor", &register_cap_floor);
  classes.add("CapletFloorlet", &register_caplet_floorlet);
  classes.add("RateFutures", &register_rate_futures);
  classes.add("ScriptedProduct", &register_scripted_product);
  classes.add("EvaluationResults", &register_evaluation_results);
  classes.add("XvaConfig", &register_xva_config);
  classes.add("CsaTerms", &register_csa_terms);
  classes.add("NettingSet", &register_netting_set);
  classes.add("XvaResult", &register_xva_result);
  classes.add("ExposureProfile", &register_exposure_profile);
}

// Registers the classes in their fixed order, then the exception class.
void module_body(py::module_& module) {
  register_classes(module);
  add_to_module(module, "CorvaneError", corvane_error_type());
}

int execute_module(PyObject* module) {
  if (module == nullptr) return -1;  // the interpreter's error is already set
  if (!PyModule_Check(module)) {
    PyErr_Format(PyExc_TypeError, "'%.200s' object cannot be converted to 'PyModule'", Py_TYPE(module)->tp_name);
    return -1;
  }
  try {
    py::detail::get_internals();
    install_error_translator();
    auto target = py::reinterpret_borrow<py::module_>(module);
    module_body(target);
    return 0;
  } catch (...) {
    set_python_error(std::current_exception());
    return -1;
  }
}

PyModuleDef_Slot module_slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(&execute_module)},
    {0, nullptr},
};

PyModuleDef module_definition = {
    PyModuleDef_HEAD_INIT,
    "corvane",
    "",       // the module's __doc__ is the empty string
    0,        // no per-module state: everything the module holds is in its attributes
    nullptr,  // no module-level functions
    module_slots,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace
}  // namespace corvane

extern "C" __attribute__((visibility("default"))) PyObject* PyInit_corvane() {
  return PyModuleDef_Init(&corvane::module_definition);
}
