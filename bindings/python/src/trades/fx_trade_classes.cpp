// The Python classes FxForward and FxOption: the terms of a deliverable or non-deliverable
// FX forward and of a European FX option, priced natively by the FX pricers.
#include <pybind11/pybind11.h>

#include <array>
#include <optional>
#include <string>
#include <utility>

#include "conv/extract_dates.hpp"
#include "conv/extract_enums.hpp"
#include "conv/extract_strike.hpp"
#include "instruments/fx/fx_european_option_terms.hpp"
#include "instruments/fx/fx_forward_terms.hpp"
#include "lib/registration.hpp"
#include "trades/trade_arguments.hpp"
#include "trades/trade_class.hpp"

namespace py = pybind11;

namespace corvane {
namespace {

using FxForwardHolder = TradeTermsHolder<FxForwardTerms>;
using FxOptionHolder = TradeTermsHolder<FxEuropeanOptionTerms>;

// The pips example in numbers: with the spot at 1.0400, forward_points=0.0081 means a contract
// rate of 1.0400 + 0.0081 = 1.0481.
constexpr const char* kFxForwardDoc =
    "FxForward(identifier, delivery_date, base_currency, quote_currency, forward_price=None, forward_points=None, "
    "day_counter=None, fixing_date=None, settlement_currency=None)\n--\n\n"
    "A deliverable or non-deliverable FX forward, given by one of forward_price (the contract rate, in\n"
    "quote currency per unit of base currency) or forward_points (the contract rate less the spot, in the\n"
    "same units: 0.0081 for 81 pips). Given by forward_points alone, its contract rate is the spot plus\n"
    "the points, known only for a forward traded on the evaluation date; give the forward_price of one\n"
    "traded earlier.";

// What the two ways of giving the contract rate mean, for the message refusing both or neither.
constexpr const char* kContractRateForms =
    ": forward_price is the contract rate in quote currency per unit of base currency (1.0481), "
    "forward_points the contract rate less the spot, in the same units (0.0081 for 81 pips)";

// The table can mark a parameter as required or not, but cannot say "one of these two". So
// forward_price and forward_points are both optional here, and make_fx_forward enforces that
// exactly one is given.
constexpr std::array<Parameter, 9> kFxForwardParameters = {{
    {"identifier", true},
    {"delivery_date", true},
    {"base_currency", true},
    {"quote_currency", true},
    {"forward_price", false},
    {"forward_points", false},
    {"day_counter", false},
    {"fixing_date", false},
    {"settlement_currency", false},
}};

// Checks the contract rate before it converts the dates and currencies, so a call with both a
// missing rate and a bad delivery_date is told about the rate.
FxForwardHolder make_fx_forward(const py::args& call_args, const py::kwargs& kwargs) {
  const CallArguments args("FxForward", kFxForwardParameters, call_args, kwargs);
  FxForwardTerms terms;
  terms.identifier = text_argument(args, "identifier");
  // Kept as optionals, because the checks below ask whether a value was given and not what it is:
  // forward_points=0.0 counts as given and is accepted.
  terms.forward_price = optional_float_argument(args, "forward_price");
  terms.forward_points = optional_float_argument(args, "forward_points");
  // One contract rate: with both, the points would be dropped without a word; with neither,
  // the forward could not be priced.
  if (terms.forward_price && terms.forward_points) {
    throw py::value_error(std::string("FxForward() takes forward_price or forward_points, not both") +
                          kContractRateForms);
  }
  if (!terms.forward_price && !terms.forward_points) {
    throw py::value_error(std::string("FxForward() needs forward_price or forward_points") + kContractRateForms);
  }
  terms.delivery_date = date_argument(args, "delivery_date");
  terms.base_currency = extract_currency(args.at("base_currency"));
  terms.quote_currency = extract_currency(args.at("quote_currency"));
  // When left out, the day counter stays as the terms were constructed.
  if (args.given("day_counter")) terms.day_counter = extract_day_counter(args.at("day_counter"));
  // Collected in locals first, so that a half-given pair leaves no trace in the terms. Both are
  // still converted: a malformed fixing_date is refused even when no settlement_currency comes
  // with it.
  std::optional<Date> fixing_date;
  std::optional<Currency> settlement_currency;
  if (args.given("fixing_date")) fixing_date = date_argument(args, "fixing_date");
  if (args.given("settlement_currency")) settlement_currency = extract_currency(args.at("settlement_currency"));
  // Non-deliverable only with both: half of the pair alone is ignored and the forward is
  // delivered.
  if (fixing_date && settlement_currency) {
    // Set together or not at all; this keeps the terms from describing a fixing without a
    // settlement currency, or the reverse.
    terms.fixing_date = fixing_date;
    terms.settlement_currency = settlement_currency;
  }
  return make_trade_holder<FxForwardHolder>(std::move(terms));
}

// The three forms of the strike are told apart by extract_strike: 1.05 is a level, 'ATM' the
// forward itself, and {'Relative': 0.01} a strike 0.01 above the forward.
constexpr const char* kFxOptionDoc =
    "FxOption(identifier, expiry_date, strike, option_type, base_currency, quote_currency)\n--\n\n"
    "A European FX option. The strike is a level (quote currency per base currency), 'ATM' (the\n"
    "forward) or {'Relative': x} (the forward plus x).";

// No entry is optional, so make_fx_option needs no defaults and no given() tests.
constexpr std::array<Parameter, 6> kFxOptionParameters = {{
    {"identifier", true},
    {"expiry_date", true},
    {"strike", true},
    {"option_type", true},
    {"base_currency", true},
    {"quote_currency", true},
}};

// Fills the terms directly in the order of the conversions; the strike comes before the expiry
// date, so it is reported first when both are wrong.
FxOptionHolder make_fx_option(const py::args& call_args, const py::kwargs& kwargs) {
  const CallArguments args("FxOption", kFxOptionParameters, call_args, kwargs);
  FxEuropeanOptionTerms terms;
  terms.identifier = text_argument(args, "identifier");
  terms.strike = extract_strike(args.at("strike"));
  terms.expiry_date = date_argument(args, "expiry_date");
  terms.option_type = extract_option_type(args.at("option_type"));
  terms.base_currency = extract_currency(args.at("base_currency"));
  terms.quote_currency = extract_currency(args.at("quote_currency"));
  return make_trade_holder<FxOptionHolder>(std::move(terms));
}

}  // namespace

void register_fx_forward(py::module_& scope) {
  // Declared before the class so that its docstring, which brings its own signature, gets no
  // generated one in front of it.
  py::options options;
  options.disable_function_signatures();
  auto cls = define_trade_class<FxForwardHolder>(scope, "FxForward", kFxForwardDoc, &make_fx_forward);
  // Prints two required terms. The forward price cannot be dereferenced here without a test, since
  // it is empty in a forward given by its points.
  cls.def("__repr__", trade_property<FxForwardHolder>("FxForward", [](const FxForwardTerms& t) {
            return "FxForward(identifier='" + *t.identifier + "', delivery_date='" + t.delivery_date->to_string() +
                   "')";
          }));
}

void register_fx_option(py::module_& scope) {
  py::options options;
  options.disable_function_signatures();
  auto cls = define_trade_class<FxOptionHolder>(scope, "FxOption", kFxOptionDoc, &make_fx_option);
  // The strike may be a rule and not a number, so it is written by strike_repr and not by a number
  // formatter.
  cls.def("__repr__", trade_property<FxOptionHolder>("FxOption", [](const FxEuropeanOptionTerms& t) {
            return "FxOption(identifier='" + *t.identifier + "', expiry_date='" + t.expiry_date->to_string() +
                   "', strike=" + strike_repr(*t.strike) + ")";
          }));
}

}  // namespace corvane
