// The Python classes of a callable stepped-coupon bond: Coupon, one positional coupon
// definition (a fixed rate, or an index with a spread and optional bounds on the all-in
// rate); CallScheduleEntry, one issuer call date or inclusive window with its strike per
// the bond's units; and SteppedCouponBond, the trade class that lays the coupons and the
// outstanding-notional fractions on its payment periods. Coupon and CallScheduleEntry are
// immutable values; their dict forms are what SteppedCouponBond.to_dict writes and its
// constructor reads back, mixed freely with the objects.
#include <pybind11/pybind11.h>

#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "conv/dict_bridge.hpp"
#include "conv/extract_dates.hpp"
#include "conv/extract_enums.hpp"
#include "conv/extract_market_index.hpp"
#include "conv/holders.hpp"
#include "conv/owned_items.hpp"
#include "conv/python_text.hpp"
#include "conv/record_conversion.hpp"
#include "enums/enum_class.hpp"
#include "indices/market_index.hpp"
#include "instruments/cashflows/cashflow_type.hpp"
#include "instruments/fixedincome/stepped_coupon_bond_terms.hpp"
#include "lib/argument_error.hpp"
#include "lib/registration.hpp"
#include "time/calendar_json.hpp"
#include "trades/trade_arguments.hpp"
#include "trades/trade_class.hpp"
#include "utils/cv_error.hpp"
#include "utils/json_text.hpp"
#include "utils/number_text.hpp"
#include "utils/record_reader.hpp"

namespace py = pybind11;

namespace corvane {
namespace {

using SteppedCouponBondHolder = TradeTermsHolder<SteppedCouponBondTerms>;

// The value behind a Python Coupon. It owns its definition, and the bond copies that definition
// when it is built, so the two share no state afterwards.
struct CouponHolder {
  CashflowType<double> definition;
};
// The value behind a Python CallScheduleEntry. Its entry has passed checked_entry, whichever of
// the constructor, window or from_dict made it.
struct CallScheduleEntryHolder {
  CallScheduleEntry entry;
};

// A cashflow needs dates, but a positional coupon has none of its own. This date fills the places
// and is not written by compact_coupon, so it does not show in a dict or a repr.
const Date kPlaceholderDate(1970, 1, 1);

// JSON cannot hold NaN or infinity; null takes their place.
JsonNode finite_number(double value) { return std::isfinite(value) ? json_number(value) : json_null(); }

// Builds the definition behind Coupon.fixed and the {"Fixed": ...} dict. Of what is passed below,
// the rate is the one value the caller chose and the one compact_coupon writes back.
CashflowType<double> fixed_coupon(double rate) {
  // Checked here, as the coupon rules word it, before the rate itself refuses the number.
  if (!std::isfinite(rate)) throw CvError::invalid_value("Coupon rates and spreads must be finite");
  // The day counter, compounding and frequency are there to complete an InterestRate, and the
  // dates and the amount of 1.0 to complete a cashflow. None of them can be set through
  // Coupon.fixed.
  return fixed_cashflow<double>(
      InterestRate<double>(rate, RateDefinition(DayCounter::Actual365, Compounding::Simple, Frequency::Annual)),
      kPlaceholderDate, kPlaceholderDate, kPlaceholderDate, 1.0);
}

// These two tables serve the static methods and the dict form alike, so a coupon dict accepts the
// argument names that the methods accept.
constexpr std::array<Parameter, 1> kFixedParameters = {{{"rate", true}}};
constexpr std::array<Parameter, 4> kFloatingParameters = {
    {{"index", true}, {"spread", false}, {"floor", false}, {"cap", false}}};

// The name "fixed" is the one CallArguments has for the function, also when the call comes from a
// dict. The result is a bare definition; the static method wraps it in a CouponHolder, while the
// bond stores it as it is.
CashflowType<double> make_fixed(const py::args& call_args, const py::kwargs& kwargs) {
  const CallArguments args("fixed", kFixedParameters, call_args, kwargs);
  return fixed_coupon(float_argument(args, "rate"));
}

// Converts the numbers before the index, builds the coupon and has the core validate it, so the
// same rules hold for Coupon.floating and for a coupon dict.
CashflowType<double> make_floating(const py::args& call_args, const py::kwargs& kwargs) {
  const CallArguments args("floating", kFloatingParameters, call_args, kwargs);
  // Tests at() and not given(): the signature's default is the number 0.0 and not None, so the
  // question is whether the argument was passed.
  const double spread = args.at("spread") ? float_argument(args, "spread") : 0.0;
  // Both bounds are on the all-in rate, index plus spread. With a spread of 0.01 and a cap of
  // 0.05, the cap is reached when the index stands at 0.04.
  const std::optional<double> floor = optional_float_argument(args, "floor");
  const std::optional<double> cap = optional_float_argument(args, "cap");
  const MarketIndex index = extract_market_index(args.at("index"));
  CashflowType<double> coupon = CashflowType<double>::floating(index, spread, floor, cap);
  // Validated before it is returned, so neither a Coupon object nor a bond receives a floating
  // definition that the core rules refuse.
  CashflowType<double>::validate_coupon(coupon);
  return coupon;
}

// A coupon definition from its one-key dict; the inner dict holds the named arguments of
// Coupon.fixed or Coupon.floating.
CashflowType<double> coupon_from_dict(py::handle obj) {
  // A wrong Python type, here and further down, is a TypeError; a dict of the right shape with the
  // wrong content, such as two kinds or an unknown one, is a ValueError.
  if (!PyDict_Check(obj.ptr())) {
    throw py::type_error("a coupon must be a Coupon object or a coupon dict ({\"Fixed\": {\"rate\": 0.04}}), not " +
                         python_type_name(obj));
  }
  // Has to outlive key and inner, which are bound by reference to its first pair.
  const OwnedPairs items = dict_items(obj);
  // Refuses the empty dict too, which makes front() below valid.
  if (items.size() != 1) throw py::value_error("A coupon dict requires exactly one coupon kind");
  const auto& [key, inner] = items.front();
  if (!PyUnicode_Check(key.ptr())) {
    throw py::type_error("a coupon dict's key must be the coupon's kind ('Fixed' or 'Floating'), not " +
                         python_type_name(key));
  }
  const std::string kind = utf8_text(key);
  if (!PyDict_Check(inner.ptr())) {
    throw py::type_error("coupon '" + kind + "': its value must be a dict of the coupon's arguments " +
                         "({\"rate\": 0.04}, {\"index\": \"SOFR\", \"spread\": 0.01}), not " + python_type_name(inner));
  }
  // Borrowed, not copied: kwargs refers to the caller's own inner dict. Treating it as keyword
  // arguments gives the dict form the same checks on names and values as a direct call.
  const py::kwargs kwargs = py::reinterpret_borrow<py::dict>(inner);
  if (kind == "Fixed" || kind == "FixedRateCoupon") return make_fixed(py::args(), kwargs);
  // The kinds with and without bounds share one path, because floor and cap are optional arguments
  // of the same function. The comparison is exact: "floating" in lower case falls through to the
  // refusal below.
  if (kind == "Floating" || kind == "FloatingRateCoupon" || kind == "OptionEmbeddedCoupon") {
    return make_floating(py::args(), kwargs);
  }
  throw py::value_error("Unsupported coupon cashflow kind '" + kind + "'");
}

// The bounds a capped or floored coupon's payoff holds, back on the all-in rate.
struct CouponBounds {
  // Either may be empty, which means the coupon has no such bound.
  std::optional<double> floor;
  std::optional<double> cap;
};
// The payoff works on the index rate before the spread, so its constants are the bounds less the
// spread, and adding the spread restores them. With a spread of 0.01, Max(Min(index, 0.04), 0.01)
// gives a floor of 0.01 + 0.01 = 0.02 and a cap of 0.04 + 0.01 = 0.05.
CouponBounds bounds_of(const PayoffOps& payoff, double spread) {
  // The null test comes first because a node need not have a right operand; constant_value() is
  // read after this has returned true.
  const auto constant_right = [](const PayoffOps& node) {
    return node.right() != nullptr && node.right()->kind() == PayoffKind::Constant;
  };
  CouponBounds bounds;
  // A floor is the outer Max, with the cap, if there is one, as a Min on its left. The nesting
  // matters: a Min on the outside is read below as a cap alone.
  if (payoff.kind() == PayoffKind::Max && constant_right(payoff)) {
    bounds.floor = payoff.right()->constant_value() + spread;
    const PayoffOps* left = payoff.left();
    if (left->kind() == PayoffKind::Min && constant_right(*left)) bounds.cap = left->right()->constant_value() + spread;
  } else if (payoff.kind() == PayoffKind::Min && constant_right(payoff)) {
    // A coupon with a cap and no floor.
    bounds.cap = payoff.right()->constant_value() + spread;
  }
  // A payoff of another shape leaves both bounds empty.
  return bounds;
}

// Shared by the plain and the bounded floating coupon, so both come out under the kind "Floating"
// with the same four keys. A missing bound is written as null, which matches the None default of
// Coupon.floating.
JsonNode compact_floating_coupon(const MarketIndex& index, double spread, CouponBounds bounds) {
  const auto optional_number = [](std::optional<double> x) { return x ? finite_number(*x) : json_null(); };
  JsonNode inner = json_object();
  add_member(inner, "cap", optional_number(bounds.cap));
  add_member(inner, "floor", optional_number(bounds.floor));
  add_member(inner, "index", write_json(index));
  add_member(inner, "spread", finite_number(spread));
  JsonNode outer = json_object();
  add_member(outer, "Floating", std::move(inner));
  return outer;
}

// The compact one-key form of a coupon definition: {"Fixed": {"rate": r}} or {"Floating":
// {"cap", "floor", "index", "spread"}}, inner keys sorted.
JsonNode compact_coupon(const CashflowType<double>& coupon) {
  // get_if returns null when the coupon is of another kind, so these tests pick the branch.
  if (const auto* fixed = coupon.get_if<FixedRateCoupon<double>>()) {
    JsonNode inner = json_object();
    add_member(inner, "rate", finite_number(fixed->rate().rate()));
    JsonNode outer = json_object();
    add_member(outer, "Fixed", std::move(inner));
    return outer;
  }
  if (const auto* floating = coupon.get_if<FloatingRateCoupon<double>>()) {
    // Empty bounds: cap and floor are still written, as null.
    return compact_floating_coupon(floating->market_index(), floating->spread(), {});
  }
  // Dereferenced without a test, since after the two branches above the remaining kind built here
  // is the coupon with bounds. A further kind of coupon would need a branch of its own before this
  // line.
  const auto& capped = *coupon.get_if<OptionEmbeddedCoupon<double>>();
  return compact_floating_coupon(capped.market_index(), capped.spread(), bounds_of(capped.payoff(), capped.spread()));
}

// A fixed coupon prints as the call that makes it, such as Coupon.fixed(rate=0.04). A floating one
// prints its compact dict inside Coupon(...), which is a display form, as the class has no
// constructor to call.
std::string coupon_repr(const CashflowType<double>& coupon) {
  if (const auto* fixed = coupon.get_if<FixedRateCoupon<double>>()) {
    return "Coupon.fixed(rate=" + plain_number_text(fixed->rate().rate()) + ")";
  }
  return "Coupon(" + json_dump(compact_coupon(coupon)) + ")";
}

void build_coupon_class(py::module_& scope) {
  // Covers the static methods too: their docstrings start with a signature of their own, and
  // pybind11 adds none while this object lives.
  py::options options;
  options.disable_function_signatures();
  py::class_<CouponHolder> cls(scope, "Coupon", "One positional coupon definition in a stepped-coupon schedule.",
                               py::is_final());
  // Takes the raw arguments and leaves the matching to CallArguments, so names and defaults follow
  // the parameter table and not a pybind11 signature.
  cls.def_static(
      "fixed", [](const py::args& args, const py::kwargs& kwargs) { return CouponHolder{make_fixed(args, kwargs)}; },
      "fixed(rate)\n--\n\nCreates a fixed coupon definition.");
  cls.def_static(
      "floating",
      [](const py::args& args, const py::kwargs& kwargs) { return CouponHolder{make_floating(args, kwargs)}; },
      "floating(index, spread=0.0, floor=None, cap=None)\n--\n\n"
      "Creates a floating coupon whose all-in rate may be capped or floored.");
  cls.def_static(
      "from_dict",
      [](py::handle obj) {
        // Checked here although coupon_from_dict checks it again: this refusal names the method
        // and its argument, whereas the later one is worded for an item of a bond's coupon list.
        if (!PyDict_Check(obj.ptr())) throw wrong_argument("Coupon.from_dict()", "obj", "a dict", obj);
        return CouponHolder{coupon_from_dict(obj)};
      },
      py::arg("obj"),
      "from_dict(obj)\n--\n\nBuilds existing coupon cashflows from compact dictionary terms.");
  // Builds the dict afresh from the definition, so changing the returned dict does not change the
  // coupon.
  cls.def(
      "to_dict", [](const CouponHolder& self) { return python_from_json(compact_coupon(self.definition)); },
      "to_dict(self)\n--\n\nReturns compact constructor terms for the existing coupon cashflow.");
  cls.def("__repr__", [](const CouponHolder& self) { return coupon_repr(self.definition); });
  // Instances come from fixed, floating and from_dict, each of which ends in a checked definition.
  forbid_construction(cls);
  forbid_weak_references(cls);
}

// The core rules, with the strike written as the module writes numbers.
CallScheduleEntry checked_entry(Date start, std::optional<Date> end, double strike) {
  CallScheduleEntry entry{start, end, strike};
  // An end before the start goes to the core at once, so that it is refused ahead of the strike
  // check below.
  if (end && *end < start) entry.validate();
  // Written as a negated "finite and positive", so NaN is refused along with zero, negative and
  // infinite strikes. It stands before the full validation to put this wording of the number in
  // the message.
  if (!(std::isfinite(strike) && strike > 0.0)) {
    throw CvError::invalid_value("Bond call strike must be finite and positive, got " + plain_number_text(strike));
  }
  entry.validate();
  return entry;
}

// The third flag marks the two parameters that follow the * in the signature, which can be given
// by keyword only. Neither date nor start_date is marked as required, because one may stand for
// the other; make_call checks that pair.
constexpr std::array<Parameter, 4> kCallParameters = {
    {{"date", false}, {"strike", false}, {"start_date", false, true}, {"end_date", false, true}}};

// Turns the two ways of giving the start into one entry: date=d and start_date=d lead to the same
// start, and an end_date may go with either.
CallScheduleEntry make_call(const py::args& call_args, const py::kwargs& kwargs) {
  const CallArguments args("CallScheduleEntry", kCallParameters, call_args, kwargs);
  // The default is a number in the signature, so the test is whether a strike was passed, not
  // whether it is None.
  const double strike = args.at("strike") ? float_argument(args, "strike") : 100.0;
  if (args.given("date") && args.given("start_date")) throw py::value_error("specify date or start_date, not both");
  if (!args.given("date") && !args.given("start_date")) throw py::value_error("date or start_date is required");
  const Date start = args.given("date") ? date_argument(args, "date") : date_argument(args, "start_date");
  // Stays empty for a single call date, and that difference is kept in the entry.
  std::optional<Date> end;
  if (args.given("end_date")) end = date_argument(args, "end_date");
  return checked_entry(start, end, strike);
}

// The record reader gives an entry, which is then rebuilt through checked_entry, so a dict meets
// the same rules and messages as the constructor's arguments.
CallScheduleEntry call_from_dict(py::handle obj) {
  const CallScheduleEntry entry = from_py<CallScheduleEntry>(obj, "call schedule entry");
  return checked_entry(entry.start_date, entry.end_date, entry.strike);
}

void build_call_schedule_entry_class(py::module_& scope) {
  py::options options;
  options.disable_function_signatures();
  py::class_<CallScheduleEntryHolder> cls(
      scope, "CallScheduleEntry",
      "CallScheduleEntry(date=None, strike=100.0, *, start_date=None, end_date=None)\n--\n\n"
      "One dated issuer call in a callable bond's schedule.",
      py::is_final());
  // Used in place of typed parameters, so that make_call can tell a missing argument from a given
  // one and word the refusals itself.
  cls.def(py::init([](const py::args& args, const py::kwargs& kwargs) {
    return CallScheduleEntryHolder{make_call(args, kwargs)};
  }));
  cls.def_static(
      "window",
      [](py::handle start_date, py::handle end_date, py::handle strike) {
        const double price = float_argument(strike, "strike");
        // Converted in its own statement because C++ does not fix the order in which function
        // arguments are evaluated; this way a bad start_date is reported before a bad end_date.
        const Date start = extract_date(start_date, "start_date");
        return CallScheduleEntryHolder{checked_entry(start, extract_date(end_date, "end_date"), price)};
      },
      py::arg("start_date"), py::arg("end_date"), py::arg("strike"),
      "window(start_date, end_date, strike)\n--\n\nCreates an inclusive issuer-call window.");
  cls.def_static(
      "from_dict",
      [](py::handle obj) {
        // Refuses a wrong argument under the name of this method before the conversion is tried.
        require_record_argument(obj, "call schedule entry", "CallScheduleEntry.from_dict()");
        return CallScheduleEntryHolder{call_from_dict(obj)};
      },
      py::arg("obj"),
      "from_dict(obj)\n--\n\nBuilds a validated native call entry from a dict.");
  cls.def(
      "to_dict", [](const CallScheduleEntryHolder& self) { return python_from_json(self.entry.to_record()); },
      "to_dict(self)\n--\n\nReturns the native JSON-compatible schema.");
  cls.def(
      "contains",
      [](const CallScheduleEntryHolder& self, py::handle date) {
        const Date d = extract_date(date, "date");
        // Both ends count: a window from 1 June to 30 June contains both of those days.
        // effective_end() gives a date to compare with when the entry has no end of its own.
        return self.entry.start_date <= d && d <= self.entry.effective_end();
      },
      py::arg("date"), "contains(self, date)\n--\n\nWhether a date is inside the inclusive exercise window.");
  // One getter under two names, so date and start_date agree for a window as well as for a single
  // date.
  const auto start = [](const CallScheduleEntryHolder& self) { return DateHolder{self.entry.start_date}; };
  cls.def_property_readonly("date", start, "Issuer call date.");
  cls.def_property_readonly("start_date", start, "Inclusive first exercise date.");
  // Gives the effective end, a date even when end_date was left out. The stored optional is what
  // the bond's to_dict writes, so that dict can hold None where this property returns a date.
  cls.def_property_readonly(
      "end_date", [](const CallScheduleEntryHolder& self) { return DateHolder{self.entry.effective_end()}; },
      "Inclusive final exercise date.");
  cls.def_property_readonly(
      "strike", [](const CallScheduleEntryHolder& self) { return self.entry.strike; },
      "Call strike per bond units, excluding same-day coupon and amortization.");
  cls.def("__repr__", [](const CallScheduleEntryHolder& self) {
    return "CallScheduleEntry(start_date='" + self.entry.start_date.to_string() + "', end_date='" +
           self.entry.effective_end().to_string() + "', strike=" + plain_number_text(self.entry.strike) + ")";
  });
  forbid_weak_references(cls);
}

// Follows the signature in kSteppedCouponBondDoc, further down, in names and order. The size of 18
// has to grow with the list.
constexpr std::array<Parameter, 18> kSteppedCouponBondParameters = {{
    {"identifier", true},
    {"start_date", true},
    {"maturity_date", true},
    {"notional", true},
    {"currency", true},
    {"coupons", true},
    {"notional_percentages", true},
    {"call_schedule", false},
    {"units", false},
    {"payment_frequency", false},
    {"coupon_day_counter", false},
    {"calendar", false},
    {"business_day_convention", false},
    {"date_generation_rule", false},
    {"end_of_month", false},
    {"first_coupon_date", false},
    {"next_to_last_coupon_date", false},
    {"termination_date_convention", false},
}};

// Converts the plain values and the lists first, then the items of the lists, then the dates,
// currency and schedule settings. Each failure throws, and the terms are handed to the holder once
// they are complete.
SteppedCouponBondHolder make_stepped_coupon_bond(const py::args& call_args, const py::kwargs& kwargs) {
  const CallArguments args("SteppedCouponBond", kSteppedCouponBondParameters, call_args, kwargs);
  SteppedCouponBondTerms terms;
  terms.identifier = text_argument(args, "identifier");
  terms.notional = float_argument(args, "notional");
  // Checked as a list here but not yet item by item; the items are converted after the tests for
  // empty lists.
  const std::vector<py::object> coupons =
      list_argument(args.at("coupons"), "coupons", "a list of Coupon objects or coupon dicts");
  std::vector<double> fractions = float_list_argument(args.at("notional_percentages"), "notional_percentages");
  std::vector<py::object> calls;
  // Without a call schedule the list stays empty, and the bond has no issuer calls.
  if (args.given("call_schedule")) {
    calls = list_argument(args.at("call_schedule"), "call_schedule",
                          "a list of CallScheduleEntry objects or their dicts");
  }
  // Tested with at() because the signature shows 100.0 and not None as the default; when not
  // passed, the units stay as the terms were constructed.
  if (args.at("units")) terms.units = float_argument(args, "units");
  terms.end_of_month = optional_bool_argument(args, "end_of_month");
  // The two lists are required and must also hold something. This function compares their lengths
  // neither with each other nor with the number of payment periods.
  if (coupons.empty()) throw py::value_error("coupons cannot be empty");
  if (fractions.empty()) throw py::value_error("notional_percentages cannot be empty");
  terms.notional_percentages = std::move(fractions);
  for (const py::object& coupon : coupons) {
    // Decided item by item, so one list may mix objects and dicts. The definition is copied out of
    // a Coupon object, and the bond does not depend on that object afterwards.
    terms.coupons.push_back(py::isinstance<CouponHolder>(coupon) ? coupon.cast<const CouponHolder&>().definition
                                                                 : coupon_from_dict(coupon));
  }
  for (const py::object& call : calls) {
    // Same choice as for the coupons. An entry taken from an object is not checked again, as its
    // holder was made from a checked one.
    terms.call_schedule.push_back(py::isinstance<CallScheduleEntryHolder>(call)
                                      ? call.cast<const CallScheduleEntryHolder&>().entry
                                      : call_from_dict(call));
  }
  terms.start_date = date_argument(args, "start_date");
  terms.maturity_date = date_argument(args, "maturity_date");
  terms.currency = extract_currency(args.at("currency"));
  // From here on, a setting that was left out keeps the value the terms were constructed with.
  if (args.given("payment_frequency")) {
    terms.payment_frequency = frequency_argument(args, "payment_frequency");
  }
  if (args.given("coupon_day_counter")) terms.coupon_day_counter = extract_day_counter(args.at("coupon_day_counter"));
  if (args.given("calendar")) terms.calendar = extract_calendar(args.at("calendar"), "calendar");
  if (args.given("business_day_convention")) {
    terms.business_day_convention = extract_business_day_convention(args.at("business_day_convention"));
  }
  if (args.given("date_generation_rule")) {
    terms.date_generation_rule = extract_date_generation_rule(args.at("date_generation_rule"));
  }
  if (args.given("first_coupon_date")) {
    terms.first_coupon_date = date_argument(args, "first_coupon_date");
  }
  if (args.given("next_to_last_coupon_date")) {
    terms.next_to_last_coupon_date = date_argument(args, "next_to_last_coupon_date");
  }
  if (args.given("termination_date_convention")) {
    terms.termination_date_convention = extract_business_day_convention(args.at("termination_date_convention"));
  }
  return make_trade_holder<SteppedCouponBondHolder>(std::move(terms));
}

// Writes null for an unset term, so the record has the same keys for each bond.
template <class T, class Write>
JsonNode optional_json(const std::optional<T>& value, Write write) {
  return value ? write(*value) : json_null();
}

// The eighteen terms keyed by parameter name, in alphabetical order; each value reads back
// through the constructor to the same term.
JsonNode terms_record(const SteppedCouponBondTerms& t) {
  const auto text = [](auto value) { return json_string(std::string(name(value))); };
  const auto date = [](Date d) { return json_string(d.to_string()); };
  // The three lists are built first and moved into the record below, where the keys are added in
  // alphabetical order.
  std::vector<JsonNode> calls;
  for (const CallScheduleEntry& call : t.call_schedule) {
    JsonNode entry = json_object();
    // The stored end and not the effective one: a single call date writes null here and so reads
    // back as a single date, not as a window of one day.
    add_member(entry, "end_date", optional_json(call.end_date, date));
    add_member(entry, "start_date", date(call.start_date));
    add_member(entry, "strike", finite_number(call.strike));
    calls.push_back(std::move(entry));
  }
  std::vector<JsonNode> coupons;
  // Same form as Coupon.to_dict, and the one coupon_from_dict accepts.
  for (const CashflowType<double>& coupon : t.coupons) coupons.push_back(compact_coupon(coupon));
  std::vector<JsonNode> fractions;
  for (const double fraction : t.notional_percentages) fractions.push_back(finite_number(fraction));
  JsonNode j = json_object();
  add_member(j, "business_day_convention", optional_json(t.business_day_convention, text));
  add_member(j, "calendar", optional_json(t.calendar, [](const Calendar& c) { return write_json(c); }));
  add_member(j, "call_schedule", json_array(std::move(calls)));
  // Not an optional term: when the argument was left out, the record shows the default in use and
  // not null. The payment frequency and the units below behave the same way.
  add_member(j, "coupon_day_counter", json_string(std::string(t.coupon_day_counter.name())));
  add_member(j, "coupons", json_array(std::move(coupons)));
  add_member(j, "currency", json_string(std::string(as_str(*t.currency))));
  add_member(j, "date_generation_rule", optional_json(t.date_generation_rule, text));
  add_member(j, "end_of_month", optional_json(t.end_of_month, [](bool b) { return json_bool(b); }));
  add_member(j, "first_coupon_date", optional_json(t.first_coupon_date, date));
  add_member(j, "identifier", json_string(*t.identifier));
  add_member(j, "maturity_date", date(*t.maturity_date));
  add_member(j, "next_to_last_coupon_date", optional_json(t.next_to_last_coupon_date, date));
  add_member(j, "notional", finite_number(*t.notional));
  add_member(j, "notional_percentages", json_array(std::move(fractions)));
  add_member(j, "payment_frequency", text(t.payment_frequency));
  add_member(j, "start_date", date(*t.start_date));
  add_member(j, "termination_date_convention", optional_json(t.termination_date_convention, text));
  add_member(j, "units", finite_number(t.units));
  return j;
}

// Shows units=100.0 as a number, while the default itself is held by the terms; the two have to
// agree.
constexpr const char* kSteppedCouponBondDoc =
    "SteppedCouponBond(identifier, start_date, maturity_date, notional, currency, coupons, notional_percentages, "
    "call_schedule=None, units=100.0, payment_frequency=None, coupon_day_counter=None, calendar=None, "
    "business_day_convention=None, date_generation_rule=None, end_of_month=None, first_coupon_date=None, "
    "next_to_last_coupon_date=None, termination_date_convention=None)\n--\n\n"
    "A callable bond with positional coupon and outstanding-notional schedules.";

void build_stepped_coupon_bond_class(py::module_& scope) {
  // Keeps the signature in the docstrings as the first text; it has to exist before the class and
  // to_dict are defined.
  py::options options;
  options.disable_function_signatures();
  auto cls = define_trade_class<SteppedCouponBondHolder>(scope, "SteppedCouponBond", kSteppedCouponBondDoc,
                                                         &make_stepped_coupon_bond);
  // Gives the sizes of the three lists and not their items, which keeps the text short for a bond
  // with many periods; to_dict has the contents.
  cls.def("__repr__", trade_property<SteppedCouponBondHolder>("SteppedCouponBond", [](const SteppedCouponBondTerms& t) {
            return "SteppedCouponBond(identifier='" + *t.identifier + "', start_date='" + t.start_date->to_string() +
                   "', maturity_date='" + t.maturity_date->to_string() + "', notional=" + plain_number_text(*t.notional) +
                   ", coupons=" + std::to_string(t.coupons.size()) +
                   ", notionals=" + std::to_string(t.notional_percentages.size()) +
                   ", calls=" + std::to_string(t.call_schedule.size()) + ")";
          }));
  cls.def(
      "to_dict",
      [](const SteppedCouponBondHolder& self) {
        // Kept in scope until the terms have been turned into the record, so the whole read
        // happens under it.
        const auto access = self.bound.read("SteppedCouponBond");
        return python_from_json(terms_record(self.terms));
      },
      "to_dict(self)\n--\n\nReturns constructor fields with native nested coupon and call schemas.");
}

}  // namespace

// The three classes are registered separately, each through a function with external linkage,
// since their builders are local to this source file.
void register_coupon(py::module_& scope) { build_coupon_class(scope); }
void register_call_schedule_entry(py::module_& scope) { build_call_schedule_entry_class(scope); }
void register_stepped_coupon_bond(py::module_& scope) { build_stepped_coupon_bond_class(scope); }

}  // namespace corvane
