// The Python class EuropeanSwaption: the terms of a European option to enter a fixed-
// against-floating swap from expiry to maturity. Unlike most trade classes it refuses bad
// values at construction (a non-finite strike, a negative or non-finite notional, a
// maturity not after expiry), since nothing later could give such a contract a price.
// Its defaults differ from Swap's: Annual fixed leg and rate, Quarterly floating leg.
#include <pybind11/pybind11.h>

#include <array>
#include <cmath>

#include "conv/extract_dates.hpp"
#include "conv/extract_enums.hpp"
#include "conv/extract_market_index.hpp"
#include "conv/extract_strike.hpp"
#include "conv/extract_swaption_type.hpp"
#include "conv/holders.hpp"
#include "instruments/rates/swaption_terms.hpp"
#include "lib/registration.hpp"
#include "trades/trade_arguments.hpp"
#include "trades/trade_class.hpp"

namespace py = pybind11;

namespace corvane {
namespace {

using EuropeanSwaptionHolder = TradeTermsHolder<SwaptionTerms>;

constexpr const char* kEuropeanSwaptionDoc =
    "EuropeanSwaption(identifier, expiry_date, maturity_date, strike, notional, currency, market_index, "
    "swaption_type=None, day_counter=None, compounding=None, rate_frequency=None, fixed_leg_frequency=None, "
    "floating_leg_frequency=None, calendar=None)\n--\n\n"
    "European option to enter a payer or receiver fixed/floating swap at expiry.";

constexpr std::array<Parameter, 14> kEuropeanSwaptionParameters = {{
    {"identifier", true},
    {"expiry_date", true},
    {"maturity_date", true},
    {"strike", true},
    {"notional", true},
    {"currency", true},
    {"market_index", true},
    {"swaption_type", false},
    {"day_counter", false},
    {"compounding", false},
    {"rate_frequency", false},
    {"fixed_leg_frequency", false},
    {"floating_leg_frequency", false},
    {"calendar", false},
}};

EuropeanSwaptionHolder make_european_swaption(const py::args& call_args, const py::kwargs& kwargs) {
  const CallArguments args("EuropeanSwaption", kEuropeanSwaptionParameters, call_args, kwargs);
  std::string identifier = text_argument(args, "identifier");
  // The strike is the fixed rate of the swap the option enters: a level, which the Hull-White
  // pricers need as such; the strike rules of the other options are named in the refusal.
  if (is_strike_rule_argument(args.at("strike"))) {
    throw py::type_error(
        "argument 'strike': a EuropeanSwaption's strike is the fixed rate of its swap, a real number; 'ATM' and "
        "relative strikes are not taken");
  }
  const double strike = float_argument(args, "strike");
  const double notional = float_argument(args, "notional");
  const Date expiry_date = date_argument(args, "expiry_date");
  const Date maturity_date = date_argument(args, "maturity_date");
  // Before the remaining conversions: a bad amount is reported whatever else is wrong.
  if (!std::isfinite(strike) || !std::isfinite(notional) || notional < 0.0 || !(expiry_date < maturity_date)) {
    throw py::value_error("swaption requires finite strike, non-negative finite notional, and maturity after expiry");
  }
  const Currency currency = extract_currency(args.at("currency"));
  MarketIndex market_index = extract_market_index(args.at("market_index"));
  const SwaptionType swaption_type =
      args.given("swaption_type") ? extract_swaption_type(args.at("swaption_type")) : SwaptionType::Payer;
  const RateConvention convention = rate_convention_argument(args, Frequency::Annual);
  const Frequency fixed_leg_frequency =
      args.given("fixed_leg_frequency") ? frequency_argument(args, "fixed_leg_frequency") : Frequency::Annual;
  const Frequency floating_leg_frequency =
      args.given("floating_leg_frequency") ? frequency_argument(args, "floating_leg_frequency") : Frequency::Quarterly;
  SwaptionTerms terms;
  if (args.given("calendar")) terms.conventions.calendar = extract_calendar(args.at("calendar"), "calendar");
  terms.identifier = std::move(identifier);
  terms.strike = strike;
  terms.notional = notional;
  terms.market_index = std::move(market_index);
  terms.currency = currency;
  terms.expiry_date = expiry_date;
  terms.swap_tenor_date = maturity_date;
  terms.fixed_leg_frequency = fixed_leg_frequency;
  terms.floating_leg_frequency = floating_leg_frequency;
  terms.swaption_type = swaption_type;
  return make_trade_holder<EuropeanSwaptionHolder>(std::move(terms), convention);
}

void build_european_swaption_class(py::module_& scope) {
  py::options options;
  options.disable_function_signatures();
  constexpr const char* kName = "EuropeanSwaption";
  auto cls = define_trade_class<EuropeanSwaptionHolder>(scope, kName, kEuropeanSwaptionDoc, &make_european_swaption);
  cls.def_property_readonly(
      "strike", trade_property<EuropeanSwaptionHolder>(kName, [](const SwaptionTerms& t) { return *t.strike; }));
  cls.def_property_readonly(
      "notional", trade_property<EuropeanSwaptionHolder>(kName, [](const SwaptionTerms& t) { return *t.notional; }));
  cls.def_property_readonly("expiry_date", trade_property<EuropeanSwaptionHolder>(kName, [](const SwaptionTerms& t) {
                              return DateHolder{*t.expiry_date};
                            }));
  cls.def_property_readonly("maturity_date", trade_property<EuropeanSwaptionHolder>(kName, [](const SwaptionTerms& t) {
                              return DateHolder{*t.swap_tenor_date};
                            }));
  cls.def_property_readonly("swaption_type", trade_property<EuropeanSwaptionHolder>(kName, [](const SwaptionTerms& t) {
                              return swaption_type_object(*t.swaption_type);
                            }));
}

}  // namespace

void register_european_swaption(py::module_& scope) { build_european_swaption_class(scope); }

}  // namespace corvane
