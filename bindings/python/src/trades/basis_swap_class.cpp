// The Python class BasisSwap: the terms of a single-currency swap of two floating legs.
// Both legs default to Quarterly, the usual reset of the term indices basis swaps quote.
#include <pybind11/pybind11.h>

#include <array>

#include "conv/extract_dates.hpp"
#include "conv/extract_enums.hpp"
#include "conv/extract_market_index.hpp"
#include "instruments/rates/basis_swap_terms.hpp"
#include "lib/registration.hpp"
#include "trades/trade_arguments.hpp"
#include "trades/trade_class.hpp"

namespace py = pybind11;

namespace corvane {
namespace {

using BasisSwapHolder = TradeTermsHolder<BasisSwapTerms>;

// The text before the "--" line is in the form CPython reads as a text signature, so it has to
// begin with the class name and keep that marker. Nothing ties it to the code: a changed name,
// order or default must also be changed in the parameter table and in make_basis_swap.
constexpr const char* kBasisSwapDoc =
    "BasisSwap(identifier, start_date, maturity_date, notional, currency, pay_market_index, receive_market_index, "
    "pay_spread=None, receive_spread=None, pay_leg_frequency=None, receive_leg_frequency=None)\n--\n\n"
    "A float-vs-float single-currency basis swap.";

// The flag is true for the names the signature shows without a default. The size has to follow the
// list: with fewer than 11 entries the array would still compile and end in value-initialised
// ones.
constexpr std::array<Parameter, 11> kBasisSwapParameters = {{
    {"identifier", true},
    {"start_date", true},
    {"maturity_date", true},
    {"notional", true},
    {"currency", true},
    {"pay_market_index", true},
    {"receive_market_index", true},
    {"pay_spread", false},
    {"receive_spread", false},
    {"pay_leg_frequency", false},
    {"receive_leg_frequency", false},
}};

// Converts every argument into a local before filling the terms, so a failed conversion never
// leaves terms half filled. The order of the conversions decides which error a caller sees: with
// both a bad notional and a bad start_date, notional is reported although start_date comes earlier
// in the signature.
BasisSwapHolder make_basis_swap(const py::args& call_args, const py::kwargs& kwargs) {
  const CallArguments args("BasisSwap", kBasisSwapParameters, call_args, kwargs);
  std::string identifier = text_argument(args, "identifier");
  const double notional = float_argument(args, "notional");
  // The two spreads stay optional all the way into the terms, so an absent spread and a spread of
  // 0.0 remain different values.
  const std::optional<double> pay_spread = optional_float_argument(args, "pay_spread");
  const std::optional<double> receive_spread = optional_float_argument(args, "receive_spread");
  const Date start_date = date_argument(args, "start_date");
  const Date maturity_date = date_argument(args, "maturity_date");
  const Currency currency = extract_currency(args.at("currency"));
  MarketIndex pay_market_index = extract_market_index(args.at("pay_market_index"));
  MarketIndex receive_market_index = extract_market_index(args.at("receive_market_index"));
  // Each leg falls back on its own: a call that gives only pay_leg_frequency still gets Quarterly
  // on the receive leg.
  const Frequency pay_leg_frequency =
      args.given("pay_leg_frequency") ? frequency_argument(args, "pay_leg_frequency") : Frequency::Quarterly;
  const Frequency receive_leg_frequency =
      args.given("receive_leg_frequency") ? frequency_argument(args, "receive_leg_frequency") : Frequency::Quarterly;
  BasisSwapTerms terms;
  terms.identifier = std::move(identifier);
  terms.start_date = start_date;
  terms.maturity_date = maturity_date;
  terms.notional = notional;
  terms.currency = currency;
  terms.pay_market_index = std::move(pay_market_index);
  terms.receive_market_index = std::move(receive_market_index);
  terms.pay_spread = pay_spread;
  terms.receive_spread = receive_spread;
  terms.pay_leg_frequency = pay_leg_frequency;
  terms.receive_leg_frequency = receive_leg_frequency;
  return make_trade_holder<BasisSwapHolder>(std::move(terms));
}

void build_basis_swap_class(py::module_& scope) {
  // The options object restores the previous pybind11 docstring settings when it is destroyed, so
  // it has to stay alive until the class and its methods are defined.
  py::options options;
  options.disable_function_signatures();
  auto cls = define_trade_class<BasisSwapHolder>(scope, "BasisSwap", kBasisSwapDoc, &make_basis_swap);
  // The fields are optionals dereferenced without a test, so the repr relies on the identifier,
  // both dates and the notional being set, as make_basis_swap sets them.
  cls.def("__repr__", trade_property<BasisSwapHolder>("BasisSwap", [](const BasisSwapTerms& t) {
            return "BasisSwap(identifier='" + *t.identifier + "', start_date='" + t.start_date->to_string() +
                   "', maturity_date='" + t.maturity_date->to_string() + "', notional=" + repr_number(*t.notional) + ")";
          }));
}
}  // namespace

void register_basis_swap(py::module_& scope) { build_basis_swap_class(scope); }

}  // namespace corvane
