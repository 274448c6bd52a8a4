// The module's classes in their fixed order, each with the register function that defines
// it. The order is part of the module's interface (it fixes __all__), so a new class takes
// its reserved place and nothing moves: enumerations first, then dates and calendars,
// market data and configurations, curves and the element views, discount policies, the
// context and the extension classes, the trades, scripts, results and XVA. SwaptionType
// sits among the extension classes on purpose. This list is the only place the order is
// written: the module registers from it and the class registry reads its names from it.
//
//   for (const ModuleClass& c : kModuleClasses) classes.add(c.name, c.build);
#pragma once

#include <array>
#include <string_view>

#include "lib/class_registry.hpp"
#include "lib/registration.hpp"

namespace corvane {

struct ModuleClass {
  std::string_view name;
  ClassBuilder build;
};

inline constexpr auto kModuleClasses = std::to_array<ModuleClass>({
    {"Level", &register_level},
    {"Currency", &register_currency},
    {"MarketIndex", &register_market_index},
    {"Side", &register_side},
    {"Compounding", &register_compounding},
    {"Frequency", &register_frequency},
    {"DayCounter", &register_day_counter},
    {"TimeUnit", &register_time_unit},
    {"BusinessDayConvention", &register_business_day_convention},
    {"DateGenerationRule", &register_date_generation_rule},
    {"Request", &register_request},
    {"VolatilityType", &register_volatility_type},
    {"SmileType", &register_smile_type},
    {"ScenarioType", &register_scenario_type},
    {"OptionType", &register_option_type},
    {"CapFloorType", &register_cap_floor_type},
    {"CapletFloorletType", &register_caplet_floorlet_type},
    {"PaymentStructure", &register_payment_structure},
    {"Date", &register_date},
    {"Period", &register_period},
    {"Calendar", &register_calendar},
    {"QuoteStore", &register_quote_store},
    {"FixingStore", &register_fixing_store},
    {"FxStore", &register_fx_store},
    {"CurveConfiguration", &register_curve_configuration},
    {"CreditCurveConfiguration", &register_credit_curve_configuration},
    {"VolatilitySurfaceConfiguration", &register_volatility_surface_configuration},
    {"VolatilityCubeConfiguration", &register_volatility_cube_configuration},
    {"PricerConfiguration", &register_pricer_configuration},
    {"SimulationConfiguration", &register_simulation_configuration},
    {"Scenario", &register_scenario},
    {"ZeroRateTermStructure", &register_zero_rate_term_structure},
    {"TenorBasedZeroRateTermStructure", &register_tenor_based_zero_rate_term_structure},
    {"DiscountCurve", &register_discount_curve},
    {"VolatilitySurface", &register_volatility_surface},
    {"VolatilityCube", &register_volatility_cube},
    {"Simulation", &register_simulation},
    {"SingleCurveCSADiscountPolicy", &register_single_curve_csa_discount_policy},
    {"FixedIncomeDiscountPolicy", &register_fixed_income_discount_policy},
    {"BondPricingAnchor", &register_bond_pricing_anchor},
    {"PricingContext", &register_pricing_context},
    {"Instrument", &register_instrument},
    {"Trade", &register_trade},
    {"Pricer", &register_pricer},
    {"MarketDataProvider", &register_market_data_provider},
    {"Evaluator", &register_evaluator},
    {"SwaptionType", &register_swaption_type},
    {"EquityForward", &register_equity_forward},
    {"EuropeanSwaption", &register_european_swaption},
    {"Swap", &register_swap},
    {"CrossCurrencySwap", &register_cross_currency_swap},
    {"BasisSwap", &register_basis_swap},
    {"FixFloatCrossCurrencySwap", &register_fix_float_cross_currency_swap},
    {"FixedRateBond", &register_fixed_rate_bond},
    {"Coupon", &register_coupon},
    {"CallScheduleEntry", &register_call_schedule_entry},
    {"SteppedCouponBond", &register_stepped_coupon_bond},
    {"FloatingRateNote", &register_floating_rate_note},
    {"FixedRateDeposit", &register_fixed_rate_deposit},
    {"FxForward", &register_fx_forward},
    {"FxOption", &register_fx_option},
    {"EquityOption", &register_equity_option},
    {"CreditDefaultSwap", &register_credit_default_swap},
    {"CapFloor", &register_cap_floor},
    {"CapletFloorlet", &register_caplet_floorlet},
    {"RateFutures", &register_rate_futures},
    {"ScriptedProduct", &register_scripted_product},
    {"EvaluationResults", &register_evaluation_results},
    {"XvaConfig", &register_xva_config},
    {"CsaTerms", &register_csa_terms},
    {"NettingSet", &register_netting_set},
    {"XvaResult", &register_xva_result},
    {"ExposureProfile", &register_exposure_profile},
});

}  // namespace corvane
