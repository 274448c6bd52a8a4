// The Python class FloatingRateNote: a note paying a floating index plus a spread,
// quarterly and Bullet unless given otherwise.
#include <pybind11/pybind11.h>

#include <array>

#include "conv/extract_dates.hpp"
#include "conv/extract_enums.hpp"
#include "conv/extract_market_index.hpp"
#include "lib/registration.hpp"
#include "trades/trade_arguments.hpp"
#include "trades/trade_class.hpp"
#include "utils/number_text.hpp"

namespace py = pybind11;

namespace corvane {
namespace {

constexpr const char* kFloatingRateNoteDoc =
    "FloatingRateNote(identifier, start_date, maturity_date, notional, spread, currency, forward_index, "
    "payment_frequency=None, payment_structure=None)\n--\n\n"
    "A floating-rate note.";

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

FloatingRateNoteHolder make_floating_rate_note(const py::args& call_args, const py::kwargs& kwargs) {
  const CallArguments args("FloatingRateNote", kFloatingRateNoteParameters, call_args, kwargs);
  std::string identifier = text_argument(args.at(0), "identifier");
  const double notional = float_argument(args.at(3), "notional");
  const double spread = float_argument(args.at(4), "spread");
  const Date start_date = extract_date(args.at(1), "start_date");
  const Date maturity_date = extract_date(args.at(2), "maturity_date");
  // The index before the currency: when both are wrong, the index is the one reported.
  MarketIndex forward_index = extract_market_index(args.at(6));
  const Currency currency = extract_currency(args.at(5));
  const Frequency payment_frequency =
      args.given(7) ? frequency_argument(args.at(7), "payment_frequency") : Frequency::Quarterly;
  const PaymentStructure payment_structure =
      args.given(8) ? extract_payment_structure(args.at(8)) : PaymentStructure::Bullet;
  FloatingRateNoteTerms terms;
  terms.identifier = std::move(identifier);
  terms.start_date = start_date;
  terms.maturity_date = maturity_date;
  terms.notional = notional;
  terms.spread = spread;
  terms.currency = currency;
  terms.forward_index = std::move(forward_index);
  terms.payment_frequency = payment_frequency;
  terms.payment_structure = payment_structure;
  return make_trade_holder<FloatingRateNoteHolder>(std::move(terms));
}

void build_floating_rate_note_class(py::module_& scope) {
  py::options options;
  options.disable_function_signatures();
  auto cls = define_trade_class<FloatingRateNoteHolder>(scope, "FloatingRateNote", kFloatingRateNoteDoc,
                                                        &make_floating_rate_note);
  cls.def("__repr__", trade_property<FloatingRateNoteHolder>("FloatingRateNote", [](const FloatingRateNoteTerms& t) {
            return "FloatingRateNote(identifier='" + *t.identifier + "', start_date='" + t.start_date->to_string() +
                   "', maturity_date='" + t.maturity_date->to_string() + "', notional=" + plain_number_text(*t.notional) + ")";
          }));
}
}  // namespace

void register_floating_rate_note(py::module_& scope) { build_floating_rate_note_class(scope); }

}  // namespace corvane
