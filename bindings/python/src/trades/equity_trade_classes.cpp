// The Python classes EquityForward and EquityOption: the terms of an equity forward and of a
// European equity option on an equity market index, priced natively by the equity pricers.
// The position size of both is the Trade's notional.
#include <pybind11/pybind11.h>

#include <array>
#include <cmath>
#include <string>
#include <utility>

#include "conv/extract_dates.hpp"
#include "conv/extract_enums.hpp"
#include "conv/extract_market_index.hpp"
#include "conv/extract_strike.hpp"
#include "conv/holders.hpp"
#include "instruments/equity/equity_european_option_terms.hpp"
#include "instruments/equity/equity_forward_terms.hpp"
#include "lib/registration.hpp"
#include "trades/trade_arguments.hpp"
#include "trades/trade_class.hpp"
#include "utils/number_text.hpp"

namespace py = pybind11;

namespace corvane {
namespace {

using EquityForwardHolder = TradeTermsHolder<EquityForwardTerms>;
using EquityOptionHolder = TradeTermsHolder<EquityEuropeanOptionTerms>;

constexpr const char* kEquityForwardDoc =
    "EquityForward(identifier, market_index, delivery_date, strike, currency, day_counter=None)\n--\n\n"
    "Equity forward contract; its position size belongs to `Trade`.";

constexpr std::array<Parameter, 6> kEquityForwardParameters = {{
    {"identifier", true},
    {"market_index", true},
    {"delivery_date", true},
    {"strike", true},
    {"currency", true},
    {"day_counter", false},
}};

EquityForwardHolder make_equity_forward(const py::args& call_args, const py::kwargs& kwargs) {
  const CallArguments args("EquityForward", kEquityForwardParameters, call_args, kwargs);
  EquityForwardTerms terms;
  terms.identifier = text_argument(args, "identifier");
  const double strike = float_argument(args, "strike");
  // Before any other conversion, so it is the error a caller sees first.
  if (!std::isfinite(strike)) throw py::value_error("strike must be finite");
  // As MakeEquityForward refuses it, but when the forward is made rather than first valued.
  if (!(strike > 0.0)) throw py::value_error("strike must be finite and positive, got " + json_float_text(strike));
  terms.strike = strike;
  terms.market_index = extract_market_index(args.at("market_index"));
  terms.delivery_date = date_argument(args, "delivery_date");
  terms.currency = extract_currency(args.at("currency"));
  terms.day_counter = args.given("day_counter") ? extract_day_counter(args.at("day_counter")) : DayCounter::Actual360;
  return make_trade_holder<EquityForwardHolder>(std::move(terms));
}

constexpr const char* kEquityOptionDoc =
    "EquityOption(identifier, market_index, expiry_date, strike, option_type, currency=None)\n--\n\n"
    "A European equity option. The strike is a level, 'ATM' (the forward) or {'Relative': x} (the\n"
    "forward plus x index points). It is in USD unless currency names the equity's own.";

constexpr std::array<Parameter, 6> kEquityOptionParameters = {{
    {"identifier", true},
    {"market_index", true},
    {"expiry_date", true},
    {"strike", true},
    {"option_type", true},
    {"currency", false},
}};

EquityOptionHolder make_equity_option(const py::args& call_args, const py::kwargs& kwargs) {
  const CallArguments args("EquityOption", kEquityOptionParameters, call_args, kwargs);
  EquityEuropeanOptionTerms terms;
  terms.identifier = text_argument(args, "identifier");
  terms.market_index = extract_market_index(args.at("market_index"));
  terms.expiry_date = date_argument(args, "expiry_date");
  terms.strike = extract_strike(args.at("strike"));
  terms.option_type = extract_option_type(args.at("option_type"));
  // USD unless given: the market refuses an option of another currency than its equity's
  // (no quanto adjustment), so an option on a EUR equity must be able to say EUR.
  terms.currency = args.given("currency") ? extract_currency(args.at("currency")) : Currency::USD;
  terms.day_counter = DayCounter::Actual360;
  return make_trade_holder<EquityOptionHolder>(std::move(terms));
}

}  // namespace

void register_equity_forward(py::module_& scope) {
  py::options options;
  options.disable_function_signatures();
  // No __repr__ of its own: the Instrument one shows it.
  auto cls = define_trade_class<EquityForwardHolder>(scope, "EquityForward", kEquityForwardDoc, &make_equity_forward);
  cls.def_property_readonly(
      "strike", trade_property<EquityForwardHolder>("EquityForward", [](const EquityForwardTerms& t) { return *t.strike; }));
  cls.def_property_readonly("delivery_date",
                            trade_property<EquityForwardHolder>("EquityForward", [](const EquityForwardTerms& t) {
                              return DateHolder{*t.delivery_date};
                            }));
}

void register_equity_option(py::module_& scope) {
  py::options options;
  options.disable_function_signatures();
  auto cls = define_trade_class<EquityOptionHolder>(scope, "EquityOption", kEquityOptionDoc, &make_equity_option);
  cls.def("__repr__", trade_property<EquityOptionHolder>("EquityOption", [](const EquityEuropeanOptionTerms& t) {
            return "EquityOption(identifier='" + *t.identifier + "', expiry_date='" + t.expiry_date->to_string() +
                   "')";
          }));
}

}  // namespace corvane
