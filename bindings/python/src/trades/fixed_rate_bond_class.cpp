// The Python class FixedRateBond: a bullet or amortising fixed-rate bond. Its coupon
// convention (day counter, compounding, rate frequency) is also the convention its yield
// is quoted in; the five conventions default here, the schedule settings are left to the
// core builder's defaults.
#include <pybind11/pybind11.h>

#include <array>
#include <cmath>
#include <optional>
#include <string>

#include "conv/dict_bridge.hpp"
#include "conv/extract_dates.hpp"
#include "conv/extract_enums.hpp"
#include "conv/extract_market_index.hpp"
#include "indices/market_index.hpp"
#include "instruments/fixedincome/fixed_rate_bond_terms.hpp"
#include "lib/argument_error.hpp"
#include "lib/registration.hpp"
#include "rate_conventions/compounding.hpp"
#include "time/calendar_json.hpp"
#include "time/date_json.hpp"
#include "trades/trade_arguments.hpp"
#include "trades/trade_class.hpp"
#include "utils/json_text.hpp"
#include "utils/number_text.hpp"

namespace py = pybind11;

namespace corvane {
namespace {

using FixedRateBondHolder = TradeTermsHolder<FixedRateBondTerms>;

// The text up to the "--" line is the signature in the form CPython reads for __text_signature__,
// and the rest is the help text. It is a plain string, so a change to kFixedRateBondParameters has
// to be made here by hand as well.
constexpr const char* kFixedRateBondDoc =
    "FixedRateBond(identifier, start_date, maturity_date, notional, rate, currency, discount_index=None, "
    "day_counter=None, compounding=None, rate_frequency=None, payment_frequency=None, payment_structure=None, "
    "calendar=None, business_day_convention=None, date_generation_rule=None, end_of_month=None, "
    "first_coupon_date=None)\n--\n\n"
    "A fixed-rate bullet (or amortizing) bond.";

// Same names and order as the signature above, with true for the parameters that have no default
// there. The array size is part of the type: with fewer entries than 17 the code still compiles
// and leaves value-initialised parameters at the end, so the count changes together with the list.
constexpr std::array<Parameter, 17> kFixedRateBondParameters = {{
    {"identifier", true},
    {"start_date", true},
    {"maturity_date", true},
    {"notional", true},
    {"rate", true},
    {"currency", true},
    {"discount_index", false},
    {"day_counter", false},
    {"compounding", false},
    {"rate_frequency", false},
    {"payment_frequency", false},
    {"payment_structure", false},
    {"calendar", false},
    {"business_day_convention", false},
    {"date_generation_rule", false},
    {"end_of_month", false},
    {"first_coupon_date", false},
}};

// CallArguments matches the call to the parameter table, the terms are filled from it, and the
// rate convention travels beside them as a second value. A refused argument throws before the
// holder is made, so no half-filled bond reaches Python.
FixedRateBondHolder make_fixed_rate_bond(const py::args& call_args, const py::kwargs& kwargs) {
  const CallArguments args("FixedRateBond", kFixedRateBondParameters, call_args, kwargs);
  // Plain values first, then the conversions in parameter order.
  std::string identifier = text_argument(args, "identifier");
  const double notional = float_argument(args, "notional");
  const double rate = float_argument(args, "rate");
  // Three states: true, false and left out. The empty value is kept, so that leaving the setting
  // out is not read as False.
  const std::optional<bool> end_of_month = optional_bool_argument(args, "end_of_month");
  FixedRateBondTerms terms;
  terms.start_date = date_argument(args, "start_date");
  terms.maturity_date = date_argument(args, "maturity_date");
  terms.currency = extract_currency(args.at("currency"));
  if (args.given("discount_index")) terms.discount_index = extract_market_index(args.at("discount_index"));
  // Semiannual is the rate frequency used when none is given. It is separate from the payment
  // frequency below: rate_frequency='Annual' alone gives a rate quoted annually on a bond that
  // still pays twice a year.
  const RateConvention convention = rate_convention_argument(args, Frequency::Semiannual);
  terms.payment_frequency =
      args.given("payment_frequency") ? frequency_argument(args, "payment_frequency") : Frequency::Semiannual;
  terms.payment_structure = args.given("payment_structure")
      ? extract_payment_structure(args.at("payment_structure"))
      : PaymentStructure::Bullet;
  // The schedule settings are assigned when given and otherwise left as the terms were
  // constructed.
  if (args.given("calendar")) terms.conventions.calendar = extract_calendar(args.at("calendar"), "calendar");
  if (args.given("business_day_convention")) {
    terms.conventions.business_day_convention = extract_business_day_convention(args.at("business_day_convention"));
  }
  if (args.given("date_generation_rule")) {
    terms.conventions.date_generation_rule = extract_date_generation_rule(args.at("date_generation_rule"));
  }
  terms.conventions.end_of_month = end_of_month;
  if (args.given("first_coupon_date")) {
    terms.first_coupon_date = date_argument(args, "first_coupon_date");
  }
  // The identifier was converted first and is moved in here; the local string must not be read
  // after this.
  terms.identifier = std::move(identifier);
  terms.notional = notional;
  terms.rate = rate;
  return make_trade_holder<FixedRateBondHolder>(std::move(terms), convention);
}

// Keeps the key in the record when the term is unset: null turns into None, which is also the
// constructor's default for these parameters.
template <class T, class Write>
JsonNode optional_json(const std::optional<T>& value, Write write) {
  return value ? write(*value) : json_null();
}

// JSON has no NaN or infinity, so such a number is written as null: 0.045 stays 0.045, NaN becomes
// null.
JsonNode finite_number(double value) { return std::isfinite(value) ? json_number(value) : json_null(); }

// The seventeen terms keyed by parameter name, in alphabetical order: the constructor
// reads each value back to the same term.
JsonNode terms_record(const FixedRateBondTerms& t, const RateConvention& rate) {
  // Generic, so that one lambda serves the different enum types; name() is chosen by overload for
  // the type at hand.
  const auto text = [](auto value) { return json_string(std::string(name(value))); };
  const auto date = [](Date d) { return json_string(d.to_string()); };
  JsonNode j = json_object();
  add_member(j, "business_day_convention", optional_json(t.conventions.business_day_convention, text));
  add_member(j, "calendar", optional_json(t.conventions.calendar, [](const Calendar& c) { return write_json(c); }));
  // Compounding, day counter and rate frequency come from the holder's rate convention, not from
  // the terms, which is why the function takes both.
  add_member(j, "compounding", text(rate.compounding));
  add_member(j, "currency", json_string(std::string(as_str(*t.currency))));
  add_member(j, "date_generation_rule", optional_json(t.conventions.date_generation_rule, text));
  add_member(j, "day_counter", json_string(std::string(rate.day_counter.name())));
  add_member(j, "discount_index",
             optional_json(t.discount_index, [](const MarketIndex& index) { return write_json(index); }));
  add_member(j, "end_of_month", optional_json(t.conventions.end_of_month, [](bool b) { return json_bool(b); }));
  add_member(j, "first_coupon_date", optional_json(t.first_coupon_date, date));
  // The terms dereferenced without a test, here and below, are those make_fixed_rate_bond sets on
  // each path. A term that may stay empty has to go through optional_json instead.
  add_member(j, "identifier", json_string(*t.identifier));
  add_member(j, "maturity_date", date(*t.maturity_date));
  add_member(j, "notional", finite_number(*t.notional));
  add_member(j, "payment_frequency", text(*t.payment_frequency));
  add_member(j, "payment_structure", text(*t.payment_structure));
  add_member(j, "rate", finite_number(*t.rate));
  add_member(j, "rate_frequency", text(rate.frequency));
  add_member(j, "start_date", date(*t.start_date));
  return j;
}

void build_fixed_rate_bond_class(py::module_& scope) {
  // pybind11 would otherwise put its own generated signature before the docstrings, and the
  // hand-written one would no longer stand at the start. The setting lasts as long as this object,
  // so it is declared before the definitions it covers.
  py::options options;
  options.disable_function_signatures();
  auto cls =
      define_trade_class<FixedRateBondHolder>(scope, "FixedRateBond", kFixedRateBondDoc, &make_fixed_rate_bond);
  // Shows five of the seventeen terms, which identify the bond; to_dict gives the complete set.
  cls.def("__repr__", trade_property<FixedRateBondHolder>("FixedRateBond", [](const FixedRateBondTerms& t) {
            return "FixedRateBond(identifier='" + *t.identifier + "', start_date='" + t.start_date->to_string() +
                   "', maturity_date='" + t.maturity_date->to_string() + "', notional=" + plain_number_text(*t.notional) +
                   ", rate=" + plain_number_text(*t.rate) + ")";
          }));
  // Written out rather than through trade_property, whose callback receives the terms alone, while
  // the record also needs the rate convention.
  cls.def(
      "to_dict",
      [](const FixedRateBondHolder& self) {
        // Held in a named variable so that the read access lasts until the record has been built
        // from the terms and the rate.
        const auto access = self.bound.read("FixedRateBond");
        return python_from_json(terms_record(self.terms, *self.rate));
      },
      "to_dict(self)\n--\n\nSerializes bond contract terms for constructor round trips.");
}
}  // namespace

// The builder sits in the unnamed namespace and cannot be called from another source file; this
// function gives it a name with external linkage.
void register_fixed_rate_bond(py::module_& scope) { build_fixed_rate_bond_class(scope); }

}  // namespace corvane
