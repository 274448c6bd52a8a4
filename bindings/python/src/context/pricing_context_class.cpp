// The Python class PricingContext: market data and configurations copied in at construction,
// the market built by initialize() or on entering a `with` block, trades priced by evaluate,
// built curves read through views. Every method runs on the creating thread only.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>  // the properties return core containers

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "ad/tape.hpp"
#include "collateral/discount_policy_holders.hpp"
#include "config/configuration_holder.hpp"
#include "config/curve_configuration_traits.hpp"
#include "config/pricer_configuration_traits.hpp"
#include "config/simulation_configuration_traits.hpp"
#include "config/volatility_configuration_traits.hpp"
#include "context/context_methods.hpp"
#include "context/pricing_context_holder.hpp"
#include "conv/corvane_error.hpp"
#include "conv/extract_enums.hpp"
#include "conv/holders.hpp"
#include "conv/owned_items.hpp"
#include "conv/python_text.hpp"
#include "enums/enum_traits.hpp"
#include "lib/argument_error.hpp"
#include "enums/enum_class.hpp"
#include "lib/registration.hpp"
#include "lib/new_instance.hpp"
#include "lib/instance_dictionary.hpp"
#include "market/market_holders.hpp"

namespace py = pybind11;

namespace corvane {
namespace {

// Binds a core PricingContext to Python and governs when its market exists. Construction checks
// and copies the inputs into a holder whose initialized flag is false; initialize() or __enter__
// builds the market and sets the flag, and __exit__ empties the built elements and clears it,
// keeping the inputs for another entry. The pricing methods, added from sibling units, pass
// through require_initialized, while the properties here do not. The methods bound here take read
// access on the holder's ThreadBound to look and write access to change something, before they
// touch the core context or the pricer registry.
constexpr const char* kName = "PricingContext";

// The object of an argument whose parameter is of the signature type `type` ("corvane.QuoteStore",
// or "Optional[corvane.FxStore]" for one that may be None, which the caller has taken as absent).
template <class Holder>
const Holder& required_object(const char* argument, py::handle value, std::string_view type) {
  // The pointer leads into the Python object itself, so the returned reference is good only while
  // the argument lives; construct copies `.value` out of it at once.
  const Holder* object = held<Holder>(value);
  if (object == nullptr) throw argument_error(argument, value, type);
  return *object;
}

// A list argument (`type` "List[corvane.CurveConfiguration]", or its Optional): any sequence
// but a str, each element an object of the class, copied in order. The elements are checked
// before anything is copied.
template <class Holder>
auto sequence_of(const char* argument, py::handle value, std::string_view type) {
  // A str counts as a sequence in Python, so it is refused by name: otherwise an empty one would
  // pass as an empty list, and any other would be blamed on its first character.
  if (PyUnicode_Check(value.ptr()) || !PySequence_Check(value.ptr())) throw argument_error(argument, value, type);
  // Owning references, so the elements outlive the loop even if the caller's list is changed
  // meanwhile.
  const std::vector<py::object> items = sequence_items(value);
  // The element type follows the holder: ConfigurationHolder<CurveConfigurationTraits> gives a
  // vector of CurveConfiguration, and any other holder with a `value` member, such as
  // ScenarioHolder, works the same way.
  std::vector<decltype(Holder::value)> copies;
  copies.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    const Holder* object = held<Holder>(items[i]);
    // The error carries the zero-based position. If the third of three items is wrong, i is 2 and
    // the two copies already made are dropped with the local vector.
    if (object == nullptr) throw argument_item_error(argument, value, type, i, items[i]);
    copies.push_back(object->value);
  }
  return copies;
}

// Borrowed references to the constructor's arguments, used only during the call. The struct is
// filled by position in __new__ and every field has the same type, so a field moved here without
// moving it there would still compile and send one argument into another's place.
struct ContextArguments {
  py::handle quotes, curves, fixings, fx, volatility_surfaces, volatility_cubes, pricer_configurations, simulations,
      csa_policy, fixed_income_policy, scenarios, quote_level, credit_curves;
};

// Works in three steps: copy each argument into a local, feed the locals to a core context, wrap
// the result. An exception at any step destroys the locals, and no holder comes into being.
PricingContextHolder construct(const ContextArguments& a) {
  // Every argument is checked for its kind first, in parameter order, so a wrong kind never
  // leaves a half-built context behind.
  QuoteStore quotes = required_object<QuoteStoreHolder>("quotes", a.quotes, "corvane.QuoteStore").value;
  auto curves = sequence_of<ConfigurationHolder<CurveConfigurationTraits>>("curves", a.curves,
                                                                           "List[corvane.CurveConfiguration]");
  // An empty optional means the argument was None, and the matching with_ call below is then
  // skipped, leaving the core context as it was default-constructed. A store that was given is
  // applied even if it holds nothing.
  std::optional<FixingStore> fixings;
  if (!a.fixings.is_none()) {
    fixings = required_object<FixingStoreHolder>("fixings", a.fixings, "Optional[corvane.FixingStore]").value;
  }
  std::optional<FxStore> fx;
  if (!a.fx.is_none()) fx = required_object<FxStoreHolder>("fx", a.fx, "Optional[corvane.FxStore]").value;
  // The same distinction for lists: None skips the with_ call, while an empty list makes it with
  // an empty vector.
  std::optional<std::vector<VolatilitySurfaceConfiguration>> surfaces;
  if (!a.volatility_surfaces.is_none()) {
    surfaces = sequence_of<ConfigurationHolder<VolatilitySurfaceConfigurationTraits>>(
        "volatility_surfaces", a.volatility_surfaces, "Optional[List[corvane.VolatilitySurfaceConfiguration]]");
  }
  std::optional<std::vector<VolatilityCubeConfiguration>> cubes;
  if (!a.volatility_cubes.is_none()) {
    cubes = sequence_of<ConfigurationHolder<VolatilityCubeConfigurationTraits>>(
        "volatility_cubes", a.volatility_cubes, "Optional[List[corvane.VolatilityCubeConfiguration]]");
  }
  std::optional<std::vector<PricerConfiguration>> pricer_configurations;
  if (!a.pricer_configurations.is_none()) {
    pricer_configurations = sequence_of<ConfigurationHolder<PricerConfigurationTraits>>(
        "pricer_configurations", a.pricer_configurations, "Optional[List[corvane.PricerConfiguration]]");
  }
  std::optional<std::vector<SimulationConfiguration>> simulations;
  if (!a.simulations.is_none()) {
    simulations = sequence_of<ConfigurationHolder<SimulationConfigurationTraits>>(
        "simulations", a.simulations, "Optional[List[corvane.SimulationConfiguration]]");
  }
  std::optional<SingleCurveCSADiscountPolicy> csa_policy;
  if (!a.csa_policy.is_none()) {
    csa_policy = required_object<CsaPolicyHolder>("csa_policy", a.csa_policy,
                                                  "Optional[corvane.SingleCurveCSADiscountPolicy]")
                     .value;
  }
  // Unlike the other inputs, this one never enters the core context. It stays on the holder, and
  // native pricing passes it to the core beside the context.
  std::optional<FixedIncomeDiscountPolicy> fixed_income_policy;
  if (!a.fixed_income_policy.is_none()) {
    fixed_income_policy = required_object<FixedIncomePolicyHolder>("fixed_income_policy", a.fixed_income_policy,
                                                                   "Optional[corvane.FixedIncomeDiscountPolicy]")
                              .value;
  }
  std::optional<std::vector<Scenario>> scenarios;
  if (!a.scenarios.is_none()) {
    scenarios = sequence_of<ScenarioHolder>("scenarios", a.scenarios, "Optional[List[corvane.Scenario]]");
  }
  std::optional<std::vector<CreditCurveConfiguration>> credit_curves;
  if (!a.credit_curves.is_none()) {
    credit_curves = sequence_of<ConfigurationHolder<CreditCurveConfigurationTraits>>(
        "credit_curves", a.credit_curves, "Optional[List[corvane.CreditCurveConfiguration]]");
  }

  // Starts from the core's defaults. The quote level is converted only here, after the other
  // arguments were taken in, so a bad quote_level is reported only when those are sound.
  PricingContext inner;
  // Set before any input is applied: every stage of the initialisation reads quotes at it.
  inner.quote_level = a.quote_level.is_none() ? Level::Mid : extract_level(a.quote_level);
  // Each with_ call consumes the context and returns the next one, which is assigned back, so the
  // result must never be dropped: `inner` would be left moved-from. Quotes and curves are applied
  // unconditionally because they are required arguments.
  inner = std::move(inner).with_quote_store(std::move(quotes)).with_curve_configurations(std::move(curves));
  if (fixings) inner = std::move(inner).with_fixing_store(std::move(*fixings));
  if (fx) inner = std::move(inner).with_fx_store(std::move(*fx));
  if (surfaces) inner = std::move(inner).with_volatility_surface_configurations(std::move(*surfaces));
  if (cubes) inner = std::move(inner).with_volatility_cube_configurations(std::move(*cubes));
  if (pricer_configurations) inner = std::move(inner).with_pricer_configurations(std::move(*pricer_configurations));
  if (simulations) inner = std::move(inner).with_simulation_configurations(std::move(*simulations));
  if (csa_policy) inner = std::move(inner).with_csa_policy(*csa_policy);
  if (scenarios) inner = std::move(inner).with_scenarios(std::move(*scenarios));
  if (credit_curves) inner = std::move(inner).with_credit_curve_configurations(std::move(*credit_curves));
  // Filled by position: core context, empty pricer registry, fixed income policy, initialized
  // flag, thread binding. ThreadBound is created here, in the constructor call, which makes the
  // constructing thread the one later accesses are checked against.
  return PricingContextHolder{std::move(inner), PricerRegistry(), std::move(fixed_income_policy), false, ThreadBound()};
}

// The core initialisation, once per entry into the initialised state; a failure leaves the
// context uninitialised so the next attempt runs every stage again.
void initialize_market(PricingContextHolder& self) {
  // Lets initialize() be followed by a `with` block without building the market twice. After
  // __exit__ has cleared the flag, the next call builds it again.
  if (self.initialized) return;
  self.inner.initialize();
  self.initialized = true;
}

template <class Traits>
py::list configuration_list(const std::vector<typename Traits::Record>& records) {
  // Each read of the property makes a new list of new holders with copied records, so changing the
  // list in Python leaves the context as it was. The cast needs the holder's class to be
  // registered by the time the property is read.
  py::list out;
  for (const auto& record : records) out.append(py::cast(ConfigurationHolder<Traits>{record}));
  return out;
}

// A read-only property: thread check and shared access, then `read`.
template <class Read>
void add_property(py::class_<PricingContextHolder>& cls, const char* name, Read read, const char* doc) {
  // `read` is captured by value because the getter outlives this call. The access lasts until
  // `read` has returned; conversion to Python comes after that, so the getter returns a value of
  // its own, never a reference into the context.
  cls.def_property_readonly(
      name,
      [read](const PricingContextHolder& self) {
        const auto access = self.bound.read(kName);
        return read(self);
      },
      doc);
}

// None of these getters calls require_initialized, so the flag does not bar them before
// initialize() or after a `with` block. They hand out stores, policies and configurations wrapped
// in new holders.
void add_properties(py::class_<PricingContextHolder>& cls) {
  add_property(
      cls, "reference_date",
      [](const PricingContextHolder& s) { return DateHolder{s.inner.effective_quote_store().reference_date()}; },
      "Reference date of the underlying quote store.");
  add_property(
      cls, "evaluation_date", [](const PricingContextHolder& s) { return DateHolder{s.inner.evaluation_date()}; },
      "Alias for `reference_date`, matching the `MarketDataProvider` contract.");
  add_property(
      cls, "quote_level",
      [](const PricingContextHolder& s) { return EnumClass<LevelTraits>::from_core(s.inner.quote_level); },
      "Quote level used for construction and calibration; defaults to `Level.Mid`.");
  // Taken from the same effective store as reference_date, so the two properties agree.
  add_property(
      cls, "quotes", [](const PricingContextHolder& s) { return QuoteStoreHolder{s.inner.effective_quote_store()}; },
      "The quote store the context was built from.");
  add_property(
      cls, "fixings", [](const PricingContextHolder& s) { return FixingStoreHolder{s.inner.fixing_store()}; },
      "Historical fixings available to built-in and Python pricers.");
  add_property(
      cls, "fx", [](const PricingContextHolder& s) { return FxStoreHolder{s.inner.fx_store()}; },
      "FX spot store available to built-in and Python pricers.");
  // base_currency, base_index and csa_policy all read the one policy of the core context, so they
  // cannot drift apart.
  add_property(
      cls, "base_currency",
      [](const PricingContextHolder& s) {
        return EnumClass<CurrencyTraits>::from_core(s.inner.csa_policy().collateral_currency());
      },
      "Base collateral currency used for curve construction.");
  add_property(
      cls, "base_index",
      [](const PricingContextHolder& s) { return MarketIndexHolder{s.inner.csa_policy().collateral_index()}; },
      "Base collateral/remuneration index used by the context.");
  add_property(
      cls, "csa_policy", [](const PricingContextHolder& s) { return CsaPolicyHolder{s.inner.csa_policy()}; },
      "Default collateral policy used for curve construction and derivative valuation.");
  add_property(
      cls, "curve_configurations",
      [](const PricingContextHolder& s) {
        return configuration_list<CurveConfigurationTraits>(s.inner.curve_configurations());
      },
      "The original curve configurations (bootstrap inputs).");
  add_property(
      cls, "credit_curve_configurations",
      [](const PricingContextHolder& s) {
        return configuration_list<CreditCurveConfigurationTraits>(s.inner.credit_curve_configurations());
      },
      "The original credit curve configurations (bootstrap inputs).");
  add_property(
      cls, "volatility_surface_configurations",
      [](const PricingContextHolder& s) {
        return configuration_list<VolatilitySurfaceConfigurationTraits>(s.inner.volatility_surface_configurations());
      },
      "The original volatility surface configurations.");
  add_property(
      cls, "volatility_cube_configurations",
      [](const PricingContextHolder& s) {
        return configuration_list<VolatilityCubeConfigurationTraits>(s.inner.volatility_cube_configurations());
      },
      "The original volatility cube configurations.");
  add_property(
      cls, "simulation_configurations",
      [](const PricingContextHolder& s) {
        return configuration_list<SimulationConfigurationTraits>(s.inner.simulation_configurations());
      },
      "The original simulation configurations.");
  add_property(
      cls, "pricer_configurations",
      [](const PricingContextHolder& s) {
        return configuration_list<PricerConfigurationTraits>(s.inner.pricer_configurations());
      },
      "Instrument-level pricer selections and typed model assignments.");
}

// Changing the registry takes write access, looking a pricer up takes read access. Registration is
// not tied to the market's state: it works before initialize() and survives __exit__, which leaves
// the registry alone.
void add_registry_methods(py::class_<PricingContextHolder>& cls) {
  cls.def(
      "register_pricer",
      [](PricingContextHolder& self, py::handle trade_type, py::handle pricer) {
        require_class(trade_type);
        // Exclusive access, which a read still held on this context would block. That is why
        // evaluate releases its read before calling a Python pricer, which may itself register
        // pricers.
        const auto access = self.bound.write(kName);
        self.registry.add(trade_type, pricer);
      },
      py::arg("trade_type"), py::arg("pricer"),
      "register_pricer(self, trade_type, pricer)\n--\n\n"
      "Registers (or replaces) a Python pricer for a Python trade class.\n\n"
      "The most specific exact type is selected first; registered base classes\n"
      "also handle their subclasses. Python registrations take precedence over\n"
      "built-in dispatch, which makes built-in trade classes overridable too.");
  // Removes the entry of that exact class only. Its trades then go to the pricer of a registered
  // base class if there is one, else to the built-in dispatch.
  cls.def(
      "unregister_pricer",
      [](PricingContextHolder& self, py::handle trade_type) {
        require_class(trade_type);
        const auto access = self.bound.write(kName);
        return self.registry.remove(trade_type);
      },
      py::arg("trade_type"),
      "unregister_pricer(self, trade_type)\n--\n\nRemoves the Python pricer registered for an exact trade class.");
  cls.def(
      "pricer_for",
      [](const PricingContextHolder& self, py::handle trade) -> py::object {
        const auto access = self.bound.read(kName);
        // The same lookup evaluate makes, so the answer is the pricer evaluate would call. No
        // match is a null object, which cannot be returned to Python and is turned into None.
        py::object pricer = self.registry.resolve(trade);
        return pricer ? pricer : py::none();
      },
      py::arg("trade"),
      "pricer_for(self, trade)\n--\n\n"
      "Returns the Python pricer selected for a trade, or `None` when built-in\ndispatch will be used.");
}

// initialize() only builds the market; __enter__ also starts recording on the tape, and __exit__
// undoes both. A context initialized by hand and then used in a `with` block is therefore
// uninitialized once the block ends.
void add_lifecycle_methods(py::class_<PricingContextHolder>& cls) {
  cls.def(
      "initialize",
      [](PricingContextHolder& self) {
        const auto access = self.bound.write(kName);
        initialize_market(self);
      },
      "initialize(self)\n--\n\n"
      "Bootstraps curves and builds volatility surfaces/cubes and simulations.\n\n"
      "Called automatically by `__enter__`; only needed when not using a\n`with` block.");
  cls.def(
      "__enter__",
      [](py::object self_object) {
        // Bound on the plain Python object because that same object has to be returned; pybind11
        // then makes no type check on it, so context_self does.
        PricingContextHolder& self = context_self(self_object, "__enter__");
        const auto access = self.bound.write(kName);
        // Comes before recording starts: Python does not call __exit__ when __enter__ raises, so
        // after a failed build nothing would switch the recording off again.
        initialize_market(self);
        // On every entry, also into a context built already: the block's valuations
        // record on an empty tape of this thread.
        Tape::start_recording();
        // The very object that was entered, so `as ctx` keeps a subclass's type and any attributes
        // set on it.
        return self_object;
      },
      "__enter__(self)\n--\n\n");
  // The exception arguments are ignored: the clean-up is the same whether the block ended normally
  // or by an error.
  cls.def(
      "__exit__",
      [](PricingContextHolder& self, py::handle, py::handle, py::handle) {
        const auto access = self.bound.write(kName);
        Tape::stop_recording();
        Tape::rewind_to_init();
        // Views handed out in the block share their elements and keep them alive.
        self.inner.replace_constructed_elements(ConstructedElementStore{});
        // Must go with emptying the store above. Were the flag left true, initialize_market would
        // return early on the next entry and pricing would run on an empty market.
        self.initialized = false;
        // False tells Python to let an exception raised in the block carry on to the caller.
        return false;
      },
      py::arg("_exc_type") = py::none(), py::arg("_exc_value") = py::none(), py::arg("_traceback") = py::none(),
      "__exit__(self, _exc_type=None, _exc_value=None, _traceback=None)\n--\n\n");
}

// The text up to the `--` line is what Python's introspection reads as the class's signature. It
// is written by hand, so it has to be kept in step with the py::arg list of __new__.
constexpr const char* kContextDoc =
    "PricingContext(quotes, curves, fixings=None, fx=None, volatility_surfaces=None, volatility_cubes=None, "
    "pricer_configurations=None, simulations=None, csa_policy=None, fixed_income_policy=None, scenarios=None, "
    "quote_level=None, credit_curves=None)\n--\n\n"
    "Market data context for pricing. Use as a context manager:\n\n"
    "```python\n"
    "quotes = cv.QuoteStore.from_json(\"quotes.json\")\n"
    "curves = cv.CurveConfiguration.from_json(\"curve_specs.json\")\n"
    "csa_policy = cv.SingleCurveCSADiscountPolicy(collateral_currency=\"USD\", collateral_index=\"SOFR\")\n"
    "trade = cv.Trade(swap, quotes.reference_date)\n"
    "\n"
    "with cv.PricingContext(quotes=quotes, curves=curves, csa_policy=csa_policy) as ctx:\n"
    "    results = ctx.evaluate(trade, requests=[\"Value\", \"Sensitivities\"])\n"
    "```";

void build_pricing_context_class(py::module_& scope) {
  // Holds until this function returns and stops pybind11 from putting its own signature line in
  // the docstrings, which begin with a handwritten one.
  py::options options;
  options.disable_function_signatures();
  // dynamic_attr gives each instance a __dict__, so attributes can be set on a context. The setup
  // hook runs on the type object while pybind11 is still creating it.
  py::class_<PricingContextHolder> cls(scope, kName, kContextDoc, py::dynamic_attr(), py::custom_type_setup(&collect_native_dictionary_only));
  forbid_weak_references(cls);
  // The object is built in __new__ rather than __init__. The first parameter is the class being
  // instantiated, so a subclass gets an instance of its own type. Python passes the same arguments
  // on to __init__, which is why the one bound below accepts anything and does nothing.
  cls.def_static(
      "__new__",
      [](py::handle type, py::handle quotes, py::handle curves, py::handle fixings, py::handle fx,
         py::handle volatility_surfaces, py::handle volatility_cubes, py::handle pricer_configurations,
         py::handle simulations, py::handle csa_policy, py::handle fixed_income_policy, py::handle scenarios,
         py::handle quote_level, py::handle credit_curves) {
        // construct runs before new_instance is entered, so a refused argument leaves no Python
        // object behind. The braces follow the field order of ContextArguments.
        return new_instance(type, construct({quotes, curves, fixings, fx, volatility_surfaces, volatility_cubes,
                                             pricer_configurations, simulations, csa_policy, fixed_income_policy,
                                             scenarios, quote_level, credit_curves}));
      },
      py::arg("cls"), py::arg("quotes"), py::arg("curves"), py::arg("fixings") = py::none(),
      py::arg("fx") = py::none(), py::arg("volatility_surfaces") = py::none(),
      py::arg("volatility_cubes") = py::none(), py::arg("pricer_configurations") = py::none(),
      py::arg("simulations") = py::none(), py::arg("csa_policy") = py::none(),
      py::arg("fixed_income_policy") = py::none(), py::arg("scenarios") = py::none(),
      py::arg("quote_level") = py::none(), py::arg("credit_curves") = py::none());
  // The context is complete after __new__; a subclass's __init__ may take what it likes.
  cls.def("__init__", [](const PricingContextHolder&, const py::args&, const py::kwargs&) {});
  add_properties(cls);
  add_lifecycle_methods(cls);
  add_registry_methods(cls);
  // These groups live in their own units but extend the same class object, and are added while
  // `options` is still in scope so that it governs their docstrings too.
  add_evaluate_method(cls);
  add_evaluate_script_method(cls);
  add_curve_access_methods(cls);
  add_run_xva_method(cls);
}


}  // namespace

// The gate of evaluate, evaluate_script and run_xva. They call it after taking their access, and
// evaluate does so before looking for a Python pricer, so a registered pricer does not get round
// it.
void PricingContextHolder::require_initialized() const {
  if (!initialized) {
    throw CorvaneError::new_err(
        "PricingContext is not initialized; use it inside a `with` block or call initialize() first");
  }
}

// Null for an object that is no PricingContext, which lets a caller choose its own error.
const PricingContextHolder* held_context(py::handle object) { return held<PricingContextHolder>(object); }

// For methods bound on a plain object as self, which pybind11 does not check. `method` only opens
// the error text, as in "evaluate(): 'self' must be a PricingContext". No thread check or access
// is taken here: the caller must do that through `bound` before using the reference, which is
// valid while the Python object lives.
PricingContextHolder& context_self(py::handle self, const char* method) {
  if (held_context(self) == nullptr) {
    throw py::type_error(std::string(method) + "(): 'self' must be a PricingContext, got " + python_type_name(self));
  }
  return self.cast<PricingContextHolder&>();
}

// The constructor's defaults are all None, so they need no other class to be registered
// beforehand.
void register_pricing_context(py::module_& scope) { build_pricing_context_class(scope); }

}  // namespace corvane
