// The Python classes CrossCurrencySwap (floating against floating) and
// FixFloatCrossCurrencySwap (a fixed domestic leg against a floating foreign leg): one
// notional per currency, and both leg frequencies Semiannual unless given.
#include <pybind11/pybind11.h>

#include <array>

#include "conv/extract_dates.hpp"
#include "conv/extract_enums.hpp"
#include "conv/extract_market_index.hpp"
#include "conv/holders.hpp"
#include "instruments/rates/fix_float_cross_currency_swap_terms.hpp"
#include "instruments/rates/float_float_cross_currency_swap_terms.hpp"
#include "lib/registration.hpp"
#include "trades/trade_arguments.hpp"
#include "trades/trade_class.hpp"

namespace py = pybind11;

namespace corvane {
namespace {

using CrossCurrencySwapHolder = TradeTermsHolder<FloatFloatCrossCurrencySwapTerms>;
using FixFloatCrossCurrencySwapHolder = TradeTermsHolder<FixFloatCrossCurrencySwapTerms>;

// The spreads are shown with the default 0.0 and the frequencies with None. This matches how they
// are read: spread_argument puts in a number, while the frequencies are chosen in
// make_cross_currency_swap.
constexpr const char* kCrossCurrencySwapDoc =
    "CrossCurrencySwap(identifier, start_date, maturity_date, domestic_notional, foreign_notional, "
    "domestic_currency, foreign_currency, domestic_market_index, foreign_market_index, domestic_spread=0.0, "
    "foreign_spread=0.0, domestic_leg_frequency=None, foreign_leg_frequency=None)\n--\n\n"
    "A float-vs-float cross-currency swap.";

// Nine required names, then four that may be left out. The domestic name comes before the foreign
// one in each pair, and the order must match the signature above.
constexpr std::array<Parameter, 13> kCrossCurrencySwapParameters = {{
    {"identifier", true},
    {"start_date", true},
    {"maturity_date", true},
    {"domestic_notional", true},
    {"foreign_notional", true},
    {"domestic_currency", true},
    {"foreign_currency", true},
    {"domestic_market_index", true},
    {"foreign_market_index", true},
    {"domestic_spread", false},
    {"foreign_spread", false},
    {"domestic_leg_frequency", false},
    {"foreign_leg_frequency", false},
}};

// Here spread defaults to None and not to 0.0 as in CrossCurrencySwap, because the terms of this
// class keep an absent spread apart from a zero one.
constexpr const char* kFixFloatCrossCurrencySwapDoc =
    "FixFloatCrossCurrencySwap(identifier, start_date, maturity_date, domestic_notional, foreign_notional, "
    "fixed_rate, domestic_currency, foreign_currency, floating_index, spread=None, day_counter=None, "
    "compounding=None, rate_frequency=None, domestic_leg_frequency=None, foreign_leg_frequency=None)\n--\n\n"
    "A fixed-vs-float cross-currency swap.";

// The three names day_counter, compounding and rate_frequency describe the fixed rate and are
// handled together, apart from the leg frequencies that follow them.
constexpr std::array<Parameter, 15> kFixFloatCrossCurrencySwapParameters = {{
    {"identifier", true},
    {"start_date", true},
    {"maturity_date", true},
    {"domestic_notional", true},
    {"foreign_notional", true},
    {"fixed_rate", true},
    {"domestic_currency", true},
    {"foreign_currency", true},
    {"floating_index", true},
    {"spread", false},
    {"day_counter", false},
    {"compounding", false},
    {"rate_frequency", false},
    {"domestic_leg_frequency", false},
    {"foreign_leg_frequency", false},
}};

// A spread with a numeric default: left out it is 0.0, and None is refused like any other
// value that is not a number, since the signature promises a float.
double spread_argument(py::handle value, std::string_view name) {
  // The test is whether the handle is null, not whether the Python value is truthy: an explicit 0
  // is converted like any other number, and None is a non-null handle, so it reaches
  // float_argument.
  return value ? float_argument(value, name) : 0.0;
}

// Converts all the numbers first, then the dates, currencies, indices and frequencies, and only
// then fills the terms. A call with a bad foreign_spread and a bad start_date therefore reports
// the spread. Nothing here compares the two currencies or the two notionals with each other; each
// argument is converted on its own.
CrossCurrencySwapHolder make_cross_currency_swap(const py::args& call_args, const py::kwargs& kwargs) {
  const CallArguments args("CrossCurrencySwap", kCrossCurrencySwapParameters, call_args, kwargs);
  std::string identifier = text_argument(args, "identifier");
  const double domestic_notional = float_argument(args, "domestic_notional");
  const double foreign_notional = float_argument(args, "foreign_notional");
  // The handle from at() is passed on untested, since spread_argument itself tells a missing
  // argument from a given one. The name is passed separately because a bare handle no longer
  // carries it for the error message.
  const double domestic_spread = spread_argument(args.at("domestic_spread"), "domestic_spread");
  const double foreign_spread = spread_argument(args.at("foreign_spread"), "foreign_spread");
  const Date start_date = date_argument(args, "start_date");
  const Date maturity_date = date_argument(args, "maturity_date");
  const Currency domestic_currency = extract_currency(args.at("domestic_currency"));
  const Currency foreign_currency = extract_currency(args.at("foreign_currency"));
  MarketIndex domestic_market_index = extract_market_index(args.at("domestic_market_index"));
  MarketIndex foreign_market_index = extract_market_index(args.at("foreign_market_index"));
  // Each leg has its own fallback, so giving only domestic_leg_frequency leaves the foreign leg
  // Semiannual.
  const Frequency domestic_leg_frequency =
      args.given("domestic_leg_frequency") ? frequency_argument(args, "domestic_leg_frequency") : Frequency::Semiannual;
  const Frequency foreign_leg_frequency =
      args.given("foreign_leg_frequency") ? frequency_argument(args, "foreign_leg_frequency") : Frequency::Semiannual;
  // Every field is assigned from a converted local of the same name. With so many domestic and
  // foreign pairs of equal type, a swapped pair would compile without a warning, so keep the names
  // matched when editing.
  FloatFloatCrossCurrencySwapTerms terms;
  terms.identifier = std::move(identifier);
  terms.start_date = start_date;
  terms.maturity_date = maturity_date;
  terms.domestic_notional = domestic_notional;
  terms.foreign_notional = foreign_notional;
  terms.domestic_currency = domestic_currency;
  terms.foreign_currency = foreign_currency;
  terms.domestic_market_index = std::move(domestic_market_index);
  terms.foreign_market_index = std::move(foreign_market_index);
  terms.domestic_spread = domestic_spread;
  terms.foreign_spread = foreign_spread;
  terms.domestic_leg_frequency = domestic_leg_frequency;
  terms.foreign_leg_frequency = foreign_leg_frequency;
  // The terms are moved into the holder and must not be used afterwards.
  return make_trade_holder<CrossCurrencySwapHolder>(std::move(terms));
}

// Builds the fixed against floating swap along the same path as make_cross_currency_swap, with two
// differences: the spread may be absent, and the convention of the fixed rate is passed to the
// holder beside the terms.
FixFloatCrossCurrencySwapHolder make_fix_float_cross_currency_swap(const py::args& call_args,
                                                                   const py::kwargs& kwargs) {
  const CallArguments args("FixFloatCrossCurrencySwap", kFixFloatCrossCurrencySwapParameters, call_args, kwargs);
  std::string identifier = text_argument(args, "identifier");
  const double domestic_notional = float_argument(args, "domestic_notional");
  const double foreign_notional = float_argument(args, "foreign_notional");
  const double fixed_rate = float_argument(args, "fixed_rate");
  // Stays an optional and is stored as such, so no 0.0 is put in here, in contrast to
  // spread_argument for the floating against floating swap.
  const std::optional<double> spread = optional_float_argument(args, "spread");
  const Date start_date = date_argument(args, "start_date");
  const Date maturity_date = date_argument(args, "maturity_date");
  const Currency domestic_currency = extract_currency(args.at("domestic_currency"));
  const Currency foreign_currency = extract_currency(args.at("foreign_currency"));
  MarketIndex floating_index = extract_market_index(args.at("floating_index"));
  // The whole argument set is passed because the convention is made of several arguments, none of
  // which this function reads by name. The Semiannual given here is separate from the fallbacks of
  // the two leg frequencies below, so changing one does not change the others.
  const RateConvention convention = rate_convention_argument(args, Frequency::Semiannual);
  // The leg frequencies do not follow rate_frequency: a call that gives only rate_frequency still
  // gets Semiannual on both legs.
  const Frequency domestic_leg_frequency =
      args.given("domestic_leg_frequency") ? frequency_argument(args, "domestic_leg_frequency") : Frequency::Semiannual;
  const Frequency foreign_leg_frequency =
      args.given("foreign_leg_frequency") ? frequency_argument(args, "foreign_leg_frequency") : Frequency::Semiannual;
  FixFloatCrossCurrencySwapTerms terms;
  terms.identifier = std::move(identifier);
  terms.start_date = start_date;
  terms.maturity_date = maturity_date;
  terms.domestic_notional = domestic_notional;
  terms.foreign_notional = foreign_notional;
  terms.fixed_rate = fixed_rate;
  terms.domestic_currency = domestic_currency;
  terms.foreign_currency = foreign_currency;
  terms.floating_index = std::move(floating_index);
  terms.spread = spread;
  terms.domestic_leg_frequency = domestic_leg_frequency;
  terms.foreign_leg_frequency = foreign_leg_frequency;
  // The convention is not a field assigned above; it reaches the holder only through this second
  // argument, so dropping it would lose what the caller gave for the fixed rate.
  return make_trade_holder<FixFloatCrossCurrencySwapHolder>(std::move(terms), convention);
}

// The repr of both classes: the identifier and the dates, no amounts (there are two).
template <class Terms>
std::string cross_currency_repr(const char* class_name, const Terms& t) {
  // The leading std::string is needed because two C strings cannot be joined with +. Both Terms
  // types have to offer identifier, start_date and maturity_date as optionals that are set, since
  // they are dereferenced without a test.
  return std::string(class_name) + "(identifier='" + *t.identifier + "', start_date='" + t.start_date->to_string() +
         "', maturity_date='" + t.maturity_date->to_string() + "')";
}

// Defines the class through define_trade_class and then adds read-only properties and a repr. Each
// getter is a small function on the terms, wrapped by trade_property, which gets the class name as
// well.
void build_cross_currency_swap_class(py::module_& scope) {
  py::options options;
  options.disable_function_signatures();
  using Holder = CrossCurrencySwapHolder;
  using Terms = FloatFloatCrossCurrencySwapTerms;
  // A pointer to a string literal, which lives as long as the program. The repr lambda can
  // therefore capture it by value and be called long after this function has returned.
  constexpr const char* name = "CrossCurrencySwap";
  auto cls = define_trade_class<Holder>(scope, name, kCrossCurrencySwapDoc, &make_cross_currency_swap);
  // The core date is wrapped in DateHolder, the type bound to Python, instead of being returned as
  // it is. Like the getters below, it dereferences an optional that make_cross_currency_swap has
  // set.
  cls.def_property_readonly("start_date",
                            trade_property<Holder>(name, [](const Terms& t) { return DateHolder{*t.start_date}; }));
  cls.def_property_readonly("maturity_date",
                            trade_property<Holder>(name, [](const Terms& t) { return DateHolder{*t.maturity_date}; }));
  // The currency goes through EnumClass so that the getter hands back the binding's own form of
  // the enum and not the core value.
  cls.def_property_readonly("domestic_currency", trade_property<Holder>(name, [](const Terms& t) {
                              return EnumClass<CurrencyTraits>::from_core(*t.domestic_currency);
                            }));
  cls.def_property_readonly("foreign_currency", trade_property<Holder>(name, [](const Terms& t) {
                              return EnumClass<CurrencyTraits>::from_core(*t.foreign_currency);
                            }));
  // The index is wrapped in MarketIndexHolder for the same reason as the dates: the core type is
  // not what the getter should expose.
  cls.def_property_readonly("domestic_market_index", trade_property<Holder>(name, [](const Terms& t) {
                              return MarketIndexHolder{*t.domestic_market_index};
                            }));
  cls.def_property_readonly("foreign_market_index", trade_property<Holder>(name, [](const Terms& t) {
                              return MarketIndexHolder{*t.foreign_market_index};
                            }));
  cls.def("__repr__", trade_property<Holder>(name, [name](const Terms& t) { return cross_currency_repr(name, t); }));
}

// Adds nothing but a repr to what define_trade_class provides; the getters for dates, currencies
// and indices defined above belong to CrossCurrencySwap alone.
void build_fix_float_cross_currency_swap_class(py::module_& scope) {
  py::options options;
  options.disable_function_signatures();
  using Holder = FixFloatCrossCurrencySwapHolder;
  constexpr const char* name = "FixFloatCrossCurrencySwap";
  auto cls =
      define_trade_class<Holder>(scope, name, kFixFloatCrossCurrencySwapDoc, &make_fix_float_cross_currency_swap);
  // The parameter type is spelled out because it selects the instance of cross_currency_repr; the
  // captured name makes the shared text begin with this class's own name.
  cls.def("__repr__", trade_property<Holder>(name, [name](const FixFloatCrossCurrencySwapTerms& t) {
            return cross_currency_repr(name, t);
          }));
}
}  // namespace

// The two classes are registered by separate functions that share no state, so neither depends
// here on the other having run first.
void register_cross_currency_swap(py::module_& scope) { build_cross_currency_swap_class(scope); }
void register_fix_float_cross_currency_swap(py::module_& scope) { build_fix_float_cross_currency_swap_class(scope); }

}  // namespace corvane
