// The Python class FixedRateDeposit: a deposit accruing a fixed rate, quoted Actual/360
// simple with an annual frequency unless given otherwise, optionally discounted on an
// index of its own.
#include <pybind11/pybind11.h>

#include <array>

#include "conv/extract_dates.hpp"
#include "conv/extract_enums.hpp"
#include "conv/extract_market_index.hpp"
#include "instruments/fixedincome/fixed_rate_deposit_terms.hpp"
#include "lib/registration.hpp"
#include "trades/trade_arguments.hpp"
#include "trades/trade_class.hpp"

namespace py = pybind11;

namespace corvane {
namespace {

using FixedRateDepositHolder = TradeTermsHolder<FixedRateDepositTerms>;

// Signature first, then "--", then the help text. The three rate settings show None here, and
// their real defaults are filled in by make_fixed_rate_deposit.
constexpr const char* kFixedRateDepositDoc =
    "FixedRateDeposit(identifier, start_date, maturity_date, notional, rate, currency, discount_index=None, "
    "day_counter=None, compounding=None, rate_frequency=None)\n--\n\n"
    "A fixed-rate deposit.";

// Order and names follow the signature above; false marks the parameters with a default there.
constexpr std::array<Parameter, 10> kFixedRateDepositParameters = {{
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
}};

// Converts the arguments one by one into locals and fills the terms at the end. The order of the
// conversions decides which of several bad arguments is reported: with a wrong rate and a wrong
// start_date, it is the rate.
FixedRateDepositHolder make_fixed_rate_deposit(const py::args& call_args, const py::kwargs& kwargs) {
  const CallArguments args("FixedRateDeposit", kFixedRateDepositParameters, call_args, kwargs);
  std::string identifier = text_argument(args, "identifier");
  const double notional = float_argument(args, "notional");
  const double rate = float_argument(args, "rate");
  const Date start_date = date_argument(args, "start_date");
  const Date maturity_date = date_argument(args, "maturity_date");
  const Currency currency = extract_currency(args.at("currency"));
  // Stays empty when no index is given, and is passed on empty, so the terms can tell a deposit
  // without an index of its own.
  std::optional<MarketIndex> discount_index;
  if (args.given("discount_index")) discount_index = extract_market_index(args.at("discount_index"));
  // Annual is the frequency used when rate_frequency is left out, where the fixed-rate bond uses
  // Semiannual.
  const RateConvention convention = rate_convention_argument(args, Frequency::Annual);
  FixedRateDepositTerms terms;
  terms.identifier = std::move(identifier);
  terms.start_date = start_date;
  terms.maturity_date = maturity_date;
  terms.notional = notional;
  terms.rate = rate;
  terms.currency = currency;
  terms.discount_index = std::move(discount_index);
  // The convention goes to the holder as a separate argument, since the terms filled above have no
  // part for it.
  return make_trade_holder<FixedRateDepositHolder>(std::move(terms), convention);
}

void build_fixed_rate_deposit_class(py::module_& scope) {
  // Must be alive while the class is defined: it keeps pybind11 from adding a generated signature
  // to the one in the docstring.
  py::options options;
  options.disable_function_signatures();
  auto cls = define_trade_class<FixedRateDepositHolder>(scope, "FixedRateDeposit", kFixedRateDepositDoc,
                                                        &make_fixed_rate_deposit);
  // Dereferences the optional terms directly, which holds because make_fixed_rate_deposit sets
  // these five in each call. Currency, discount index and rate convention are left out of the
  // text.
  cls.def("__repr__", trade_property<FixedRateDepositHolder>("FixedRateDeposit", [](const FixedRateDepositTerms& t) {
            return "FixedRateDeposit(identifier='" + *t.identifier + "', start_date='" + t.start_date->to_string() +
                   "', maturity_date='" + t.maturity_date->to_string() + "', notional=" + repr_number(*t.notional) +
                   ", rate=" + repr_number(*t.rate) + ")";
          }));
}
}  // namespace

void register_fixed_rate_deposit(py::module_& scope) { build_fixed_rate_deposit_class(scope); }

}  // namespace corvane
