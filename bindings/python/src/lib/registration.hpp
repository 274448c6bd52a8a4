// The register functions of the module's classes, one per class, by the binding unit that
// defines it. Each defines its class inside `scope` (see ClassBuilder); the module's class
// order is lib/module_classes.hpp's list, which names each of them, so a class left out or
// misspelt fails to build.
#pragma once

namespace pybind11 {
// A forward declaration is enough here because the functions below take the module by reference,
// so including this header does not pull in pybind11. A unit that defines one of them needs the
// complete type and includes pybind11 itself. Each function is meant to run once per module:
// pybind11 raises an error when the same C++ type is registered globally a second time.
class module_;
}  // namespace pybind11

namespace corvane {

// collateral/discount_policy_classes.cpp
void register_single_curve_csa_discount_policy(pybind11::module_& scope);
// A unit that binds two classes still gives each one its own function, so the class list can name
// them separately and place them apart.
void register_fixed_income_discount_policy(pybind11::module_& scope);

// config/curve_configuration_classes.cpp
void register_curve_configuration(pybind11::module_& scope);
// A function declared here without a definition compiles. The linker reports it, and only once
// something such as the class list refers to it.
void register_credit_curve_configuration(pybind11::module_& scope);

// config/pricer_configuration_class.cpp
void register_pricer_configuration(pybind11::module_& scope);

// config/simulation_configuration_class.cpp
void register_simulation_configuration(pybind11::module_& scope);

// config/volatility_configuration_classes.cpp
void register_volatility_surface_configuration(pybind11::module_& scope);
// Keep the parameter type identical in the definition. In C++ a definition that takes, say, the
// module by value is a separate overload: it compiles beside this declaration, and callers that
// see this header then fail to link.
void register_volatility_cube_configuration(pybind11::module_& scope);

// context/pricing_context_class.cpp
void register_pricing_context(pybind11::module_& scope);

// curves/zero_rate_curve_classes.cpp
void register_zero_rate_term_structure(pybind11::module_& scope);
// pybind11 needs a base class registered before a class that names it as its base. Such a pair
// would have to stand in that order in the class list; the order of the declarations here changes
// nothing at run time.
void register_tenor_based_zero_rate_term_structure(pybind11::module_& scope);

// enums/currency_class.cpp
void register_currency(pybind11::module_& scope);

// enums/enum_classes.cpp
void register_level(pybind11::module_& scope);
// pybind11 converts a default argument to a Python object while `def` runs, not when the method is
// called. A binding that uses a value of a bound enum as a default therefore needs that enum
// registered earlier in the class list.
void register_side(pybind11::module_& scope);
void register_compounding(pybind11::module_& scope);
void register_frequency(pybind11::module_& scope);
void register_day_counter(pybind11::module_& scope);
void register_time_unit(pybind11::module_& scope);
void register_business_day_convention(pybind11::module_& scope);
void register_date_generation_rule(pybind11::module_& scope);
void register_request(pybind11::module_& scope);
void register_volatility_type(pybind11::module_& scope);
void register_smile_type(pybind11::module_& scope);
// The Scenario constructor uses None as its default for scenario_type and chooses Absolute inside
// the call, so building that class does not convert a value of this enum.
void register_scenario_type(pybind11::module_& scope);
void register_option_type(pybind11::module_& scope);
void register_cap_floor_type(pybind11::module_& scope);
void register_caplet_floorlet_type(pybind11::module_& scope);
void register_payment_structure(pybind11::module_& scope);
void register_swaption_type(pybind11::module_& scope);

// enums/market_index_class.cpp
void register_market_index(pybind11::module_& scope);

// explore/discount_curve_view.cpp
void register_discount_curve(pybind11::module_& scope);

// explore/simulation_view_class.cpp
void register_simulation(pybind11::module_& scope);

// explore/volatility_view_classes.cpp
void register_volatility_surface(pybind11::module_& scope);
void register_volatility_cube(pybind11::module_& scope);

// extension/evaluator_class.cpp
void register_evaluator(pybind11::module_& scope);

// extension/extension_classes.cpp
void register_instrument(pybind11::module_& scope);
void register_pricer(pybind11::module_& scope);
void register_market_data_provider(pybind11::module_& scope);

// market/fixing_store_class.cpp
void register_fixing_store(pybind11::module_& scope);

// market/fx_store_class.cpp
void register_fx_store(pybind11::module_& scope);

// market/quote_store_class.cpp
void register_quote_store(pybind11::module_& scope);

// market/scenario_class.cpp
void register_scenario(pybind11::module_& scope);

// results/evaluation_results_class.cpp
void register_evaluation_results(pybind11::module_& scope);

// scripting/scripted_product_class.cpp
void register_scripted_product(pybind11::module_& scope);

// time/calendar_class.cpp
void register_calendar(pybind11::module_& scope);

// time/date_class.cpp
void register_date(pybind11::module_& scope);

// time/period_class.cpp
void register_period(pybind11::module_& scope);

// trades/basis_swap_class.cpp
void register_basis_swap(pybind11::module_& scope);

// trades/bond_pricing_anchor_class.cpp
void register_bond_pricing_anchor(pybind11::module_& scope);

// trades/cap_floor_classes.cpp
void register_cap_floor(pybind11::module_& scope);
void register_caplet_floorlet(pybind11::module_& scope);

// trades/credit_default_swap_class.cpp
void register_credit_default_swap(pybind11::module_& scope);

// trades/cross_currency_swap_classes.cpp
void register_cross_currency_swap(pybind11::module_& scope);
void register_fix_float_cross_currency_swap(pybind11::module_& scope);

// trades/equity_trade_classes.cpp
void register_equity_forward(pybind11::module_& scope);
void register_equity_option(pybind11::module_& scope);

// trades/european_swaption_class.cpp
void register_european_swaption(pybind11::module_& scope);

// trades/fixed_rate_bond_class.cpp
void register_fixed_rate_bond(pybind11::module_& scope);

// trades/fixed_rate_deposit_class.cpp
void register_fixed_rate_deposit(pybind11::module_& scope);

// trades/floating_rate_note_class.cpp
void register_floating_rate_note(pybind11::module_& scope);

// trades/fx_trade_classes.cpp
void register_fx_forward(pybind11::module_& scope);
void register_fx_option(pybind11::module_& scope);

// trades/rate_futures_class.cpp
void register_rate_futures(pybind11::module_& scope);

// trades/stepped_coupon_bond_classes.cpp
void register_coupon(pybind11::module_& scope);
void register_call_schedule_entry(pybind11::module_& scope);
void register_stepped_coupon_bond(pybind11::module_& scope);

// trades/swap_class.cpp
void register_swap(pybind11::module_& scope);

// trades/trade_position_class.cpp
void register_trade(pybind11::module_& scope);

// xva/csa_terms_class.cpp
void register_csa_terms(pybind11::module_& scope);

// xva/netting_set_class.cpp
void register_netting_set(pybind11::module_& scope);

// xva/xva_config_class.cpp
void register_xva_config(pybind11::module_& scope);

// xva/xva_result_classes.cpp
void register_xva_result(pybind11::module_& scope);
void register_exposure_profile(pybind11::module_& scope);

}  // namespace corvane
