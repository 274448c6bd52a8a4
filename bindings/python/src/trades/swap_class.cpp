// The Python class Swap: the terms of a vanilla fixed-against-floating swap in one
// currency. Both leg frequencies default to Semiannual here, the floating one included:
// a Swap names one frequency convention for the trade, not the core builder's Quarterly.
#include <pybind11/pybind11.h>

#include <array>

#include "conv/extract_dates.hpp"
#include "conv/extract_enums.hpp"
#include "conv/extract_market_index.hpp"
#include "conv/holders.hpp"
#include "instruments/rates/swap_terms.hpp"
#include "lib/registration.hpp"
#include "trades/trade_arguments.hpp"
#include "trades/trade_class.hpp"

namespace py = pybind11;

namespace corvane {
namespace {

using SwapHolder = TradeTermsHolder<SwapTerms>;

// The text up to the `--` line is the form CPython splits off as a text signature, the rest being
// the description. The names and their order repeat kSwapParameters by hand, so a parameter added
// or moved there must be changed here too.
constexpr const char* kSwapDoc =
    "Swap(identifier, start_date, maturity_date, notional, fixed_rate, currency, market_index, spread=None, "
    "day_counter=None, compounding=None, rate_frequency=None, fixed_leg_frequency=None, "
    "floating_leg_frequency=None)\n--\n\n"
    "A vanilla fixed-vs-floating interest rate swap.";

// The order is part of the Python interface: positional arguments fill these slots from the top,
// so an eighth one is read as spread. No entry is keyword-only, so a call may pass up to 13
// positional arguments. The table has to outlive the call's CallArguments, which keeps a span over
// it and not a copy.
constexpr std::array<Parameter, 13> kSwapParameters = {{
    {"identifier", true},
    {"start_date", true},
    {"maturity_date", true},
    {"notional", true},
    {"fixed_rate", true},
    {"currency", true},
    {"market_index", true},
    {"spread", false},
    {"day_counter", false},
    {"compounding", false},
    {"rate_frequency", false},
    {"fixed_leg_frequency", false},
    {"floating_leg_frequency", false},
}};

SwapHolder make_swap(const py::args& call_args, const py::kwargs& kwargs) {
  const CallArguments args("Swap", kSwapParameters, call_args, kwargs);
  // Plain values first, then the conversions, each in parameter order: the first failure
  // a caller sees does not depend on which helper reads which argument.
  std::string identifier = text_argument(args, "identifier");
  const double notional = float_argument(args, "notional");
  const double fixed_rate = float_argument(args, "fixed_rate");
  // A spread left out or given as None stays an empty optional in the terms; it is not turned into
  // 0.0 here.
  const std::optional<double> spread = optional_float_argument(args, "spread");
  const Date start_date = date_argument(args, "start_date");
  const Date maturity_date = date_argument(args, "maturity_date");
  const Currency currency = extract_currency(args.at("currency"));
  MarketIndex market_index = extract_market_index(args.at("market_index"));
  // Semiannual stands in only for a missing rate_frequency. The two leg frequencies below are read
  // on their own, so Swap(..., rate_frequency=Quarterly) still leaves both legs Semiannual.
  const RateConvention convention = rate_convention_argument(args, Frequency::Semiannual);
  // The given() test has to come first: a left-out argument is a null handle, and
  // frequency_argument would pass that straight to the conversion.
  const Frequency fixed_leg_frequency =
      args.given("fixed_leg_frequency") ? frequency_argument(args, "fixed_leg_frequency") : Frequency::Semiannual;
  const Frequency floating_leg_frequency =
      args.given("floating_leg_frequency") ? frequency_argument(args, "floating_leg_frequency") : Frequency::Semiannual;
  // The terms are filled only after every argument has been read, so a failed conversion throws
  // before a SwapTerms exists.
  SwapTerms terms;
  terms.identifier = std::move(identifier);
  terms.start_date = start_date;
  terms.maturity_date = maturity_date;
  terms.notional = notional;
  terms.fixed_rate = fixed_rate;
  terms.currency = currency;
  terms.market_index = std::move(market_index);
  terms.spread = spread;
  terms.fixed_leg_frequency = fixed_leg_frequency;
  terms.floating_leg_frequency = floating_leg_frequency;
  // The convention goes in beside the terms, as none of the fields set above carries the day
  // counter, compounding or rate frequency.
  return make_trade_holder<SwapHolder>(std::move(terms), convention);
}

void build_swap_class(py::module_& scope) {
  py::options options;
  // Stops pybind11 from adding its generated signatures to the docstrings, which would come ahead
  // of the handwritten one in kSwapDoc. The setting lasts as long as `options` lives, so the class
  // must be defined within this scope.
  options.disable_function_signatures();
  auto cls = define_trade_class<SwapHolder>(scope, "Swap", kSwapDoc, &make_swap);
  // The getters dereference optional fields without a test. They rely on make_swap having set each
  // field they read; spread may be empty, and no getter here reads it. A new getter for a field
  // that can be absent must handle the empty case itself.
  cls.def_property_readonly("start_date",
                            trade_property<SwapHolder>("Swap", [](const SwapTerms& t) { return DateHolder{*t.start_date}; }));
  cls.def_property_readonly(
      "maturity_date", trade_property<SwapHolder>("Swap", [](const SwapTerms& t) { return DateHolder{*t.maturity_date}; }));
  cls.def_property_readonly("notional", trade_property<SwapHolder>("Swap", [](const SwapTerms& t) { return *t.notional; }));
  cls.def_property_readonly("fixed_rate",
                            trade_property<SwapHolder>("Swap", [](const SwapTerms& t) { return *t.fixed_rate; }));
  cls.def_property_readonly("currency", trade_property<SwapHolder>("Swap", [](const SwapTerms& t) {
                              return EnumClass<CurrencyTraits>::from_core(*t.currency);
                            }));
  cls.def_property_readonly("market_index", trade_property<SwapHolder>("Swap", [](const SwapTerms& t) {
                              return MarketIndexHolder{*t.market_index};
                            }));
  // The text shows five of the terms. Swaps that differ only in currency, market index, spread or
  // frequencies therefore print alike, so it cannot serve to compare them.
  cls.def("__repr__", trade_property<SwapHolder>("Swap", [](const SwapTerms& t) {
            return "Swap(identifier='" + *t.identifier + "', start_date='" + t.start_date->to_string() +
                   "', maturity_date='" + t.maturity_date->to_string() + "', notional=" + repr_number(*t.notional) +
                   ", fixed_rate=" + repr_number(*t.fixed_rate) + ")";
          }));
}
}  // namespace

void register_swap(py::module_& scope) { build_swap_class(scope); }

}  // namespace corvane
