// The register functions of the module's classes for the embedded `corvane` (this test
// program does not compile the real class units). Stand-ins for the classes the conversions
// meet bind the same holders as the real classes, so conversions meet objects of the shape
// they will meet; the real enumeration classes the conversions are tested with come from the
// shared enumeration template; every other class is a plain placeholder type.
#include <pybind11/pybind11.h>

#include "conv/holders.hpp"
#include "enums/enum_traits.hpp"
#include "lib/registration.hpp"

namespace py = pybind11;

namespace corvane {
namespace {

// Month and day are unsigned, so a negative one fails pybind11's argument conversion with a
// TypeError before a Date is constructed, while a negative year does reach the Date constructor.
void build_date(py::module_& scope) {
  py::class_<DateHolder>(scope, "Date")
      .def(py::init([](int y, unsigned m, unsigned d) { return DateHolder{Date(y, m, d)}; }))
      .def("__str__", [](const DateHolder& d) { return d.value.to_string(); });
}

// Period::parse alone decides which texts make a period. str() is produced from the parsed value,
// not kept from the input text.
void build_period(py::module_& scope) {
  py::class_<PeriodHolder>(scope, "Period")
      .def(py::init([](const std::string& text) { return PeriodHolder{Period::parse(text)}; }))
      .def("__str__", [](const PeriodHolder& p) { return p.value.to_string(); });
}

// A calendar made here is the parsed one plus one added holiday, so a name alone is not enough to
// construct it. No __str__ is bound, so str() gives Python's default text and tells nothing about
// the holidays.
void build_calendar(py::module_& scope) {
  py::class_<CalendarHolder>(scope, "Calendar")
      .def(py::init([](const std::string& name, int y, unsigned m, unsigned d) {
        return CalendarHolder{Calendar::parse(name).with_added_holidays({Date(y, m, d)})};
      }));
}

// Without a py::init, calling MarketIndex() from Python raises a TypeError, so tests must go
// through the static methods. equity takes a bare name, named goes through parse, and collateral
// takes no arguments because its pair is fixed as USD, then EUR.
void build_market_index(py::module_& scope) {
  py::class_<MarketIndexHolder>(scope, "MarketIndex")
      .def_static("equity", [](const std::string& name) { return MarketIndexHolder{MarketIndex::equity(name)}; })
      .def_static("named", [](const std::string& name) { return MarketIndexHolder{MarketIndex::parse(name)}; })
      .def_static("collateral", [] { return MarketIndexHolder{MarketIndex::collateral(Currency::USD, Currency::EUR)}; });
}

// SwaptionType stands in as a class whose str() is its variant name, as an enumeration's is.
struct SwaptionTypeStandIn {
  // Taken unchecked and returned by str(): SwaptionType("abc") prints as abc, whether or not a
  // variant has that name.
  std::string name;
};

// The bound type is local to this unit, so code elsewhere can read such an object only through
// Python, for example by its str().
void build_swaption_type(py::module_& scope) {
  py::class_<SwaptionTypeStandIn>(scope, "SwaptionType")
      .def(py::init([](std::string name) { return SwaptionTypeStandIn{std::move(name)}; }))
      .def("__str__", [](const SwaptionTypeStandIn& f) { return f.name; });
}

// A class that only holds its place in the module: the conversions never meet its objects.
void place_holder(py::module_& scope, const char* name) {
  // The interpreter owns this type object. Borrowing takes a new reference for the py::object to
  // drop at the end; stealing would drop one that was never taken.
  const py::object type = py::reinterpret_borrow<py::object>(reinterpret_cast<PyObject*>(&PyType_Type));
  py::dict namespace_;
  // type() reads __module__ from this dictionary. Left out, it would come from the globals of
  // whichever Python frame is running, if there is one.
  namespace_["__module__"] = "corvane";
  // Calling type() with three arguments works like a class statement: for "Level" the effect is an
  // empty class Level whose base is object. Each call makes a new class, and setting the attribute
  // replaces whatever the module held under that name. pybind11 has no C++ type registered for it,
  // so its instances cannot be cast to a bound C++ class. A Python error surfaces as
  // py::error_already_set.
  scope.attr(name) = type(name, py::tuple(), namespace_);
}

}  // namespace

// The register functions stand outside the unnamed namespace because callers in other units need
// external linkage to reach them. Linking the unit that defines the real function into the same
// program would define it twice.
void register_level(py::module_& scope) { place_holder(scope, "Level"); }
void register_currency(py::module_& scope) { place_holder(scope, "Currency"); }
void register_market_index(py::module_& scope) { build_market_index(scope); }
void register_side(py::module_& scope) { place_holder(scope, "Side"); }
void register_compounding(py::module_& scope) { place_holder(scope, "Compounding"); }
// No class name is passed, unlike with place_holder: it has to come from EnumClass and its traits.
void register_frequency(py::module_& scope) { EnumClass<FrequencyTraits>::build(scope); }
void register_day_counter(py::module_& scope) { place_holder(scope, "DayCounter"); }
void register_time_unit(py::module_& scope) { place_holder(scope, "TimeUnit"); }
void register_business_day_convention(py::module_& scope) { EnumClass<BusinessDayConventionTraits>::build(scope); }
void register_date_generation_rule(py::module_& scope) { place_holder(scope, "DateGenerationRule"); }
void register_request(py::module_& scope) { EnumClass<RequestTraits>::build(scope); }
void register_volatility_type(py::module_& scope) { place_holder(scope, "VolatilityType"); }
void register_smile_type(py::module_& scope) { place_holder(scope, "SmileType"); }
void register_scenario_type(py::module_& scope) { place_holder(scope, "ScenarioType"); }
void register_option_type(py::module_& scope) { place_holder(scope, "OptionType"); }
void register_cap_floor_type(py::module_& scope) { place_holder(scope, "CapFloorType"); }
void register_caplet_floorlet_type(py::module_& scope) { place_holder(scope, "CapletFloorletType"); }
void register_payment_structure(py::module_& scope) { place_holder(scope, "PaymentStructure"); }
// The hand-written builders take only numbers and strings, not one another's classes, so their
// order does not matter. Each can run just once per interpreter, though: pybind11 throws when the
// same C++ type is registered again, whereas a repeated place_holder simply replaces the class.
void register_date(py::module_& scope) { build_date(scope); }
void register_period(py::module_& scope) { build_period(scope); }
void register_calendar(py::module_& scope) { build_calendar(scope); }
void register_quote_store(py::module_& scope) { place_holder(scope, "QuoteStore"); }
void register_fixing_store(py::module_& scope) { place_holder(scope, "FixingStore"); }
void register_fx_store(py::module_& scope) { place_holder(scope, "FxStore"); }
void register_curve_configuration(py::module_& scope) { place_holder(scope, "CurveConfiguration"); }
void register_credit_curve_configuration(py::module_& scope) { place_holder(scope, "CreditCurveConfiguration"); }
void register_volatility_surface_configuration(py::module_& scope) { place_holder(scope, "VolatilitySurfaceConfiguration"); }
void register_volatility_cube_configuration(py::module_& scope) { place_holder(scope, "VolatilityCubeConfiguration"); }
void register_pricer_configuration(py::module_& scope) { place_holder(scope, "PricerConfiguration"); }
void register_simulation_configuration(py::module_& scope) { place_holder(scope, "SimulationConfiguration"); }
void register_scenario(py::module_& scope) { place_holder(scope, "Scenario"); }
void register_zero_rate_term_structure(py::module_& scope) { place_holder(scope, "ZeroRateTermStructure"); }
void register_tenor_based_zero_rate_term_structure(py::module_& scope) { place_holder(scope, "TenorBasedZeroRateTermStructure"); }
void register_discount_curve(py::module_& scope) { place_holder(scope, "DiscountCurve"); }
void register_volatility_surface(py::module_& scope) { place_holder(scope, "VolatilitySurface"); }
void register_volatility_cube(py::module_& scope) { place_holder(scope, "VolatilityCube"); }
void register_simulation(py::module_& scope) { place_holder(scope, "Simulation"); }
// The string is the name Python sees and cannot be derived from the function name: CSA is in
// capitals here, but not in CsaTerms below.
void register_single_curve_csa_discount_policy(py::module_& scope) { place_holder(scope, "SingleCurveCSADiscountPolicy"); }
void register_fixed_income_discount_policy(py::module_& scope) { place_holder(scope, "FixedIncomeDiscountPolicy"); }
void register_bond_pricing_anchor(py::module_& scope) { place_holder(scope, "BondPricingAnchor"); }
void register_pricing_context(py::module_& scope) { place_holder(scope, "PricingContext"); }
void register_instrument(py::module_& scope) { place_holder(scope, "Instrument"); }
void register_trade(py::module_& scope) { place_holder(scope, "Trade"); }
void register_pricer(py::module_& scope) { place_holder(scope, "Pricer"); }
void register_market_data_provider(py::module_& scope) { place_holder(scope, "MarketDataProvider"); }
void register_evaluator(py::module_& scope) { place_holder(scope, "Evaluator"); }
// A placeholder would not do here: its class accepts no constructor arguments and its str() is
// Python's default.
void register_swaption_type(py::module_& scope) { build_swaption_type(scope); }
void register_european_swaption(py::module_& scope) { place_holder(scope, "EuropeanSwaption"); }
void register_swap(py::module_& scope) { place_holder(scope, "Swap"); }
void register_cross_currency_swap(py::module_& scope) { place_holder(scope, "CrossCurrencySwap"); }
void register_basis_swap(py::module_& scope) { place_holder(scope, "BasisSwap"); }
void register_fix_float_cross_currency_swap(py::module_& scope) { place_holder(scope, "FixFloatCrossCurrencySwap"); }
void register_fixed_rate_bond(py::module_& scope) { place_holder(scope, "FixedRateBond"); }
void register_coupon(py::module_& scope) { place_holder(scope, "Coupon"); }
void register_call_schedule_entry(py::module_& scope) { place_holder(scope, "CallScheduleEntry"); }
void register_stepped_coupon_bond(py::module_& scope) { place_holder(scope, "SteppedCouponBond"); }
void register_floating_rate_note(py::module_& scope) { place_holder(scope, "FloatingRateNote"); }
void register_fixed_rate_deposit(py::module_& scope) { place_holder(scope, "FixedRateDeposit"); }
void register_fx_forward(py::module_& scope) { place_holder(scope, "FxForward"); }
void register_fx_option(py::module_& scope) { place_holder(scope, "FxOption"); }
void register_equity_forward(py::module_& scope) { place_holder(scope, "EquityForward"); }
void register_equity_option(py::module_& scope) { place_holder(scope, "EquityOption"); }
void register_credit_default_swap(py::module_& scope) { place_holder(scope, "CreditDefaultSwap"); }
void register_cap_floor(py::module_& scope) { place_holder(scope, "CapFloor"); }
void register_caplet_floorlet(py::module_& scope) { place_holder(scope, "CapletFloorlet"); }
void register_rate_futures(py::module_& scope) { place_holder(scope, "RateFutures"); }
void register_scripted_product(py::module_& scope) { place_holder(scope, "ScriptedProduct"); }
void register_evaluation_results(py::module_& scope) { place_holder(scope, "EvaluationResults"); }
void register_csa_terms(py::module_& scope) { place_holder(scope, "CsaTerms"); }
void register_xva_config(py::module_& scope) { place_holder(scope, "XvaConfig"); }
void register_netting_set(py::module_& scope) { place_holder(scope, "NettingSet"); }
void register_xva_result(py::module_& scope) { place_holder(scope, "XvaResult"); }
void register_exposure_profile(py::module_& scope) { place_holder(scope, "ExposureProfile"); }

}  // namespace corvane
