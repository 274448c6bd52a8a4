// The Python class CreditDefaultSwap: single-name protection against a running premium,
// with a standard contract's recovery, premium frequency and day counter unless given.
// Its credit index is always a credit index: any other index names the credit after
// its own display text.
#include <pybind11/pybind11.h>

#include <array>

#include "conv/extract_dates.hpp"
#include "conv/extract_enums.hpp"
#include "conv/extract_market_index.hpp"
#include "instruments/credit/credit_default_swap_terms.hpp"
#include "lib/registration.hpp"
#include "trades/trade_arguments.hpp"
#include "trades/trade_class.hpp"

namespace py = pybind11;

namespace corvane {
namespace {

using CreditDefaultSwapHolder = TradeTermsHolder<CreditDefaultSwapTerms>;

// The signature shows 0.4 for recovery but None for the other two defaults, and the code keeps
// that difference: the number is a real default, while None stands for a choice made in
// make_credit_default_swap. A change to 0.4 has to be made in both places.
constexpr const char* kCreditDefaultSwapDoc =
    "CreditDefaultSwap(identifier, start_date, maturity_date, spread, currency, credit_index, discount_index, "
    "recovery=0.4, premium_frequency=None, day_counter=None)\n--\n\n"
    "A single-name credit default swap.";

// The last three names may be left out; each has its fallback in make_credit_default_swap.
constexpr std::array<Parameter, 10> kCreditDefaultSwapParameters = {{
    {"identifier", true},
    {"start_date", true},
    {"maturity_date", true},
    {"spread", true},
    {"currency", true},
    {"credit_index", true},
    {"discount_index", true},
    {"recovery", false},
    {"premium_frequency", false},
    {"day_counter", false},
}};

// Converts the arguments into locals, fills in the standard contract's values and hands the terms
// to the holder. Recovery is tested for presence and not for its value: left out it is 0.4, an
// explicit 0.0 stays 0.0, and None goes to float_argument.
CreditDefaultSwapHolder make_credit_default_swap(const py::args& call_args, const py::kwargs& kwargs) {
  const CallArguments args("CreditDefaultSwap", kCreditDefaultSwapParameters, call_args, kwargs);
  std::string identifier = text_argument(args, "identifier");
  const double spread = float_argument(args, "spread");
  // A numeric default, not None: None is no recovery rate.
  const double recovery = args.at("recovery") ? float_argument(args, "recovery") : 0.4;
  // Only the credit index passes through as_credit_index; the discount index below is stored as
  // extracted. Without this step an index of another kind would reach the terms unchanged.
  MarketIndex credit_index = as_credit_index(extract_market_index(args.at("credit_index")));
  MarketIndex discount_index = extract_market_index(args.at("discount_index"));
  const Currency currency = extract_currency(args.at("currency"));
  const Date start_date = date_argument(args, "start_date");
  const Date maturity_date = date_argument(args, "maturity_date");
  // The premium frequency and the day counter are defaulted independently, so a call that gives
  // only day_counter keeps Quarterly premiums.
  const Frequency premium_frequency =
      args.given("premium_frequency") ? frequency_argument(args, "premium_frequency") : Frequency::Quarterly;
  const DayCounter day_counter =
      args.given("day_counter") ? extract_day_counter(args.at("day_counter")) : DayCounter::Actual360;
  // The initialisers have to stay in the declaration order of CreditDefaultSwapTerms. The
  // identifier and both indices are moved, so the locals must not be read after this point.
  return make_trade_holder<CreditDefaultSwapHolder>(CreditDefaultSwapTerms{
      .identifier = std::move(identifier),
      .start_date = start_date,
      .maturity_date = maturity_date,
      .spread = spread,
      .currency = currency,
      .credit_index = std::move(credit_index),
      .discount_index = std::move(discount_index),
      .recovery = recovery,
      .premium_frequency = premium_frequency,
      .day_counter = day_counter,
  });
}

}  // namespace

void register_credit_default_swap(py::module_& scope) {
  // Keeps pybind11's generated signatures off while the class is defined, as the docstring already
  // carries its own.
  py::options options;
  options.disable_function_signatures();
  auto cls = define_trade_class<CreditDefaultSwapHolder>(scope, "CreditDefaultSwap", kCreditDefaultSwapDoc,
                                                         &make_credit_default_swap);
  cls.def("__repr__",
          trade_property<CreditDefaultSwapHolder>("CreditDefaultSwap", [](const CreditDefaultSwapTerms& t) {
            // Reads the fields directly because these terms hold plain values, not optionals. The
            // indices, recovery and conventions are left out, so the text does not identify a
            // contract completely.
            return "CreditDefaultSwap(identifier='" + t.identifier + "', start_date='" + t.start_date.to_string() +
                   "', maturity_date='" + t.maturity_date.to_string() + "', spread=" + repr_number(t.spread) + ")";
          }));
}

}  // namespace corvane
