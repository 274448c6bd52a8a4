// The Python class FloatingRateNote: a note paying a floating index plus a spread,
// quarterly and Bullet unless given otherwise.
#include <pybind11/pybind11.h>

#include <array>

#include "conv/extract_dates.hpp"
#include "conv/extract_enums.hpp"
#include "conv/extract_market_index.hpp"
#include "instruments/fixedincome/floating_rate_note_terms.hpp"
#include "lib/registration.hpp"
#include "trades/trade_arguments.hpp"
#include "trades/trade_class.hpp"

namespace py = pybind11;

namespace corvane {
namespace {

using FloatingRateNoteHolder = TradeTermsHolder<FloatingRateNoteTerms>;

// The two None defaults stand for Quarterly and Bullet, which make_floating_rate_note puts in. The
// text is not derived from the parameter table, so both are edited together.
constexpr const char* kFloatingRateNoteDoc =
    "FloatingRateNote(identifier, start_date, maturity_date, notional, spread, currency, forward_index, "
    "payment_frequency=None, payment_structure=None)\n--\n\n"
    "A floating-rate note.";

// The forward index is required, unlike the discount index of the fixed-rate classes: without it
// the coupons would have no rate to add the spread to.
constexpr std::array<Parameter, 9> kFloatingRateNoteParameters = {{
    {"identifier", true},
    {"start_date", true},
    {"maturity_date", true},
    {"notional", true},
    {"spread", true},
    {"currency", true},
    {"forward_index", true},
    {"payment_frequency", false},
    {"payment_structure", false},
}};

// Converts into locals in a fixed order, then fills the terms. The first conversion to fail ends
// the call, so moving one of these lines changes which error a caller with two bad arguments sees.
FloatingRateNoteHolder make_floating_rate_note(const py::args& call_args, const py::kwargs& kwargs) {
  const CallArguments args("FloatingRateNote", kFloatingRateNoteParameters, call_args, kwargs);
  std::string identifier = text_argument(args, "identifier");
  const double notional = float_argument(args, "notional");
  // Added to the index as a decimal rate and not in basis points: 0.0025 stands for 25 basis
  // points.
  const double spread = float_argument(args, "spread");
  const Date start_date = date_argument(args, "start_date");
  const Date maturity_date = date_argument(args, "maturity_date");
  // The index before the currency: when both are wrong, the index is the one reported.
  MarketIndex forward_index = extract_market_index(args.at("forward_index"));
  const Currency currency = extract_currency(args.at("currency"));
  // The default is resolved here, so the terms carry a definite frequency and structure and not an
  // unset one.
  const Frequency payment_frequency =
      args.given("payment_frequency") ? frequency_argument(args, "payment_frequency") : Frequency::Quarterly;
  const PaymentStructure payment_structure =
      args.given("payment_structure")
          ? extract_payment_structure(args.at("payment_structure"))
          : PaymentStructure::Bullet;
  FloatingRateNoteTerms terms;
  terms.identifier = std::move(identifier);
  terms.start_date = start_date;
  terms.maturity_date = maturity_date;
  terms.notional = notional;
  terms.spread = spread;
  terms.currency = currency;
  // Moved, as the identifier is: neither local may be used after its assignment.
  terms.forward_index = std::move(forward_index);
  terms.payment_frequency = payment_frequency;
  terms.payment_structure = payment_structure;
  // Made without a rate convention, unlike the fixed-rate bond and deposit, because this
  // constructor takes no day counter, compounding or rate frequency.
  return make_trade_holder<FloatingRateNoteHolder>(std::move(terms));
}

void build_floating_rate_note_class(py::module_& scope) {
  // Scoped setting: generated signatures are off until this object is destroyed at the end of the
  // function, leaving the hand-written one in the docstring.
  py::options options;
  options.disable_function_signatures();
  auto cls = define_trade_class<FloatingRateNoteHolder>(scope, "FloatingRateNote", kFloatingRateNoteDoc,
                                                        &make_floating_rate_note);
  // The four terms shown are required arguments, so their optionals are filled in a holder made by
  // make_floating_rate_note. The spread and the index are not part of the text.
  cls.def("__repr__", trade_property<FloatingRateNoteHolder>("FloatingRateNote", [](const FloatingRateNoteTerms& t) {
            return "FloatingRateNote(identifier='" + *t.identifier + "', start_date='" + t.start_date->to_string() +
                   "', maturity_date='" + t.maturity_date->to_string() + "', notional=" + repr_number(*t.notional) + ")";
          }));
}
}  // namespace

// External entry point for the builder, which has internal linkage.
void register_floating_rate_note(py::module_& scope) { build_floating_rate_note_class(scope); }

}  // namespace corvane
