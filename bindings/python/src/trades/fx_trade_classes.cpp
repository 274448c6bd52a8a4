// The Python classes FxForward and FxOption: the terms of a deliverable or non-deliverable
// FX forward and of a European FX option, priced natively by the FX pricers.
#include <pybind11/pybind11.h>

#include <array>
#include <optional>
#include <string>
#include <utility>

#include "conv/extract_dates.hpp"
#include "conv/extract_enums.hpp"
#include "lib/registration.hpp"
#include "trades/trade_arguments.hpp"
#include "trades/trade_class.hpp"
#include "utils/number_text.hpp"

namespace py = pybind11;

namespace corvane {
namespace {

constexpr const char* kFxForwardDoc =
    "FxForward(identifier, delivery_date, base_currency, quote_currency, forward_price=None, forward_points=None, "
    "day_counter=None, fixing_date=None, settlement_currency=None)\n--\n\n"
    "A deliverable or non-deliverable FX forward. Given by forward_points alone, its contract rate is the\n"
    "spot plus the points, known only for a forward traded on the evaluation date; give the forward_price\n"
    "of one traded earlier.";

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

FxForwardHolder make_fx_forward(const py::args& call_args, const py::kwargs& kwargs) {
  const CallArguments args("FxForward", kFxForwardParameters, call_args, kwargs);
  FxForwardTerms terms;
  terms.identifier = text_argument(args.at(0), "identifier");
  terms.forward_price = optional_float_argument(args.at(4), "forward_price");
  terms.forward_points = optional_float_argument(args.at(5), "forward_points");
  terms.delivery_date = extract_date(args.at(1), "delivery_date");
  terms.base_currency = extract_currency(args.at(2));
  terms.quote_currency = extract_currency(args.at(3));
  if (args.given(6)) terms.day_counter = extract_day_counter(args.at(6));
  std::optional<Date> fixing_date;
  std::optional<Currency> settlement_currency;
  if (args.given(7)) fixing_date = extract_date(args.at(7), "fixing_date");
  if (args.given(8)) settlement_currency = extract_currency(args.at(8));
  // Non-deliverable only with both: half of the pair alone is ignored and the forward is
  // delivered.
  if (fixing_date && settlement_currency) {
    terms.fixing_date = fixing_date;
    terms.settlement_currency = settlement_currency;
  }
  return make_trade_holder<FxForwardHolder>(std::move(terms));
}

constexpr const char* kFxOptionDoc =
    "FxOption(identifier, expiry_date, strike, option_type, base_currency, quote_currency)\n--\n\n"
    "A European FX option.";

constexpr std::array<Parameter, 6> kFxOptionParameters = {{
    {"identifier", true},
    {"expiry_date", true},
    {"strike", true},
    {"option_type", true},
    {"base_currency", true},
    {"quote_currency", true},
}};

FxOptionHolder make_fx_option(const py::args& call_args, const py::kwargs& kwargs) {
  const CallArguments args("FxOption", kFxOptionParameters, call_args, kwargs);
  FxEuropeanOptionTerms terms;
  terms.identifier = text_argument(args.at(0), "identifier");
  terms.strike = Strike::absolute(float_argument(args.at(2), "strike"));
  terms.expiry_date = extract_date(args.at(1), "expiry_date");
  terms.option_type = extract_option_type(args.at(3));
  terms.base_currency = extract_currency(args.at(4));
  terms.quote_currency = extract_currency(args.at(5));
  return make_trade_holder<FxOptionHolder>(std::move(terms));
}

}  // namespace

void register_fx_forward(py::module_& scope) {
  py::options options;
  options.disable_function_signatures();
  auto cls = define_trade_class<FxForwardHolder>(scope, "FxForward", kFxForwardDoc, &make_fx_forward);
  cls.def("__repr__", trade_property<FxForwardHolder>("FxForward", [](const FxForwardTerms& t) {
            return "FxForward(identifier='" + *t.identifier + "', delivery_date='" + t.delivery_date->to_string() +
                   "')";
          }));
}

void register_fx_option(py::module_& scope) {
  py::options options;
  options.disable_function_signatures();
  auto cls = define_trade_class<FxOptionHolder>(scope, "FxOption", kFxOptionDoc, &make_fx_option);
  cls.def("__repr__", trade_property<FxOptionHolder>("FxOption", [](const FxEuropeanOptionTerms& t) {
            return "FxOption(identifier='" + *t.identifier + "', expiry_date='" + t.expiry_date->to_string() +
                   "', strike=" + plain_number_text(t.strike->value()) + ")";
          }));
}

}  // namespace corvane
