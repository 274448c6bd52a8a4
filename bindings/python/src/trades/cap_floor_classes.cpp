// The Python classes CapFloor and CapletFloorlet: a strip of caplets or floorlets rolled
// from a schedule (quarterly unless given), and one caplet or floorlet with explicit
// dates. A cap keeps a contract notional for positions that give none; a caplet has no
// notional of its own.
#include <pybind11/pybind11.h>

#include <array>

#include "conv/extract_dates.hpp"
#include "conv/extract_enums.hpp"
#include "conv/extract_market_index.hpp"
#include "conv/extract_strike.hpp"
#include "instruments/rates/cap_floor_terms.hpp"
#include "instruments/rates/caplet_floorlet_terms.hpp"
#include "lib/registration.hpp"
#include "trades/trade_arguments.hpp"
#include "trades/trade_class.hpp"
#include "utils/number_text.hpp"

namespace py = pybind11;

namespace corvane {
namespace {

using CapFloorHolder = TradeTermsHolder<CapFloorTerms>;
using CapletFloorletHolder = TradeTermsHolder<CapletFloorletTerms>;

constexpr const char* kCapFloorDoc =
    "CapFloor(identifier, start_date, maturity_date, strike, notional, currency, market_index, cap_floor_type, "
    "frequency=None)\n--\n\n"
    "An interest-rate cap or floor. The strike is a rate, 'ATM' (each caplet's forward F) or\n"
    "{'Relative': x} (F (1 + x)).";

// Listed in the order of the signature in kCapFloorDoc. Only frequency may be left out, and
// make_cap_floor supplies its value; an optional name added here needs such a fallback there too.
constexpr std::array<Parameter, 9> kCapFloorParameters = {{
    {"identifier", true},
    {"start_date", true},
    {"maturity_date", true},
    {"strike", true},
    {"notional", true},
    {"currency", true},
    {"market_index", true},
    {"cap_floor_type", true},
    {"frequency", false},
}};

// The signature has no notional and no frequency, unlike that of CapFloor: the four dates describe
// the one period in full, so there is no schedule to roll.
constexpr const char* kCapletFloorletDoc =
    "CapletFloorlet(identifier, fixing_date, start_accrual_date, end_accrual_date, payment_date, strike, currency, "
    "market_index, payoff_type)\n--\n\n"
    "A single caplet or floorlet. The strike is a rate, 'ATM' (the forward F) or {'Relative': x}\n"
    "(F (1 + x)).";

// All nine entries are required, so make_caplet_floorlet reads each one directly and has no
// default to choose.
constexpr std::array<Parameter, 9> kCapletFloorletParameters = {{
    {"identifier", true},
    {"fixing_date", true},
    {"start_accrual_date", true},
    {"end_accrual_date", true},
    {"payment_date", true},
    {"strike", true},
    {"currency", true},
    {"market_index", true},
    {"payoff_type", true},
}};

// Turns the Python call into CapFloorTerms in three steps: match the arguments against the
// parameter table, convert them one by one into locals, then move them into the terms. The strike
// and the notional are converted before the dates, so a bad strike is reported ahead of a bad
// start_date.
CapFloorHolder make_cap_floor(const py::args& call_args, const py::kwargs& kwargs) {
  const CallArguments args("CapFloor", kCapFloorParameters, call_args, kwargs);
  std::string identifier = text_argument(args, "identifier");
  // The strike is kept as a Strike and not as a number, because 'ATM' and the relative form depend
  // on a forward that is not known when the trade is made.
  const Strike strike = extract_strike(args.at("strike"));
  const double notional = float_argument(args, "notional");
  const Date start_date = date_argument(args, "start_date");
  const Date maturity_date = date_argument(args, "maturity_date");
  MarketIndex market_index = extract_market_index(args.at("market_index"));
  const Currency currency = extract_currency(args.at("currency"));
  const CapFloorType type = extract_cap_floor_type(args.at("cap_floor_type"));
  // The default is applied here, so the terms hold an actual frequency and later readers cannot
  // tell a default from an explicit Quarterly.
  const Frequency frequency = args.given("frequency") ? frequency_argument(args, "frequency") : Frequency::Quarterly;
  // The fields are assigned by name after default construction, so this block does not depend on
  // the order in which CapFloorTerms declares them.
  CapFloorTerms terms;
  terms.identifier = std::move(identifier);
  terms.strike = strike;
  terms.notional = notional;
  terms.start_date = start_date;
  terms.maturity_date = maturity_date;
  terms.market_index = std::move(market_index);
  terms.currency = currency;
  terms.cap_floor_type = type;
  terms.frequency = frequency;
  return make_trade_holder<CapFloorHolder>(std::move(terms));
}

// Follows the same path as make_cap_floor, but converts the index and the currency first and the
// strike last, so a bad strike is reported only when everything else converts.
CapletFloorletHolder make_caplet_floorlet(const py::args& call_args, const py::kwargs& kwargs) {
  const CallArguments args("CapletFloorlet", kCapletFloorletParameters, call_args, kwargs);
  std::string identifier = text_argument(args, "identifier");
  MarketIndex market_index = extract_market_index(args.at("market_index"));
  const Currency currency = extract_currency(args.at("currency"));
  const Date fixing_date = date_argument(args, "fixing_date");
  const Date start_accrual_date = date_argument(args, "start_accrual_date");
  const Date end_accrual_date = date_argument(args, "end_accrual_date");
  const Date payment_date = date_argument(args, "payment_date");
  // This is a separate enum from the CapFloorType of a strip, with its own extractor; the two are
  // not interchangeable although both tell a cap from a floor.
  const CapletFloorletType payoff_type = extract_caplet_floorlet_type(args.at("payoff_type"));
  const Strike strike = extract_strike(args.at("strike"));
  // Designated initialisers have to follow the declaration order of CapletFloorletTerms, so
  // reordering its fields means reordering this list. Since the conversions are already done
  // above, such a change does not alter which error comes first.
  return make_trade_holder<CapletFloorletHolder>(CapletFloorletTerms{
      .identifier = std::move(identifier),
      .fixing_date = fixing_date,
      .start_accrual_date = start_accrual_date,
      .end_accrual_date = end_accrual_date,
      .payment_date = payment_date,
      .strike = strike,
      .currency = currency,
      .market_index = std::move(market_index),
      .payoff_type = payoff_type,
  });
}

}  // namespace

void register_cap_floor(py::module_& scope) {
  // Has to outlive the definitions below: pybind11 goes back to its earlier docstring settings
  // when this object is destroyed.
  py::options options;
  options.disable_function_signatures();
  auto cls = define_trade_class<CapFloorHolder>(scope, "CapFloor", kCapFloorDoc, &make_cap_floor);
  // The identifier, dates, strike and notional are optionals read without a test, so they have to
  // be set before a repr is taken. The strike goes through strike_repr because it may be a word or
  // a relative value and not a plain number.
  cls.def("__repr__", trade_property<CapFloorHolder>("CapFloor", [](const CapFloorTerms& t) {
            return "CapFloor(identifier='" + *t.identifier + "', start_date='" + t.start_date->to_string() +
                   "', maturity_date='" + t.maturity_date->to_string() + "', strike=" + strike_repr(*t.strike) +
                   ", notional=" + plain_number_text(*t.notional) + ")";
          }));
}

void register_caplet_floorlet(py::module_& scope) {
  py::options options;
  options.disable_function_signatures();
  auto cls = define_trade_class<CapletFloorletHolder>(scope, "CapletFloorlet", kCapletFloorletDoc,
                                                      &make_caplet_floorlet);
  // The fields of these terms are plain values, not optionals, hence no dereference here. The text
  // gives only the identifier and the fixing date, so two caplets that differ in strike alone can
  // have the same repr.
  cls.def("__repr__", trade_property<CapletFloorletHolder>("CapletFloorlet", [](const CapletFloorletTerms& t) {
            return "CapletFloorlet(identifier='" + t.identifier + "', fixing_date='" + t.fixing_date.to_string() +
                   "')";
          }));
}

}  // namespace corvane
