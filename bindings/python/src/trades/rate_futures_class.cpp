// The Python class RateFutures: an exchange-traded futures contract on a rate index over
// an accrual period. Its position is sized by a number of contracts, not a notional; the
// contract size defaults to the core's 2500 when left out.
#include <pybind11/pybind11.h>

#include <array>

#include "conv/extract_dates.hpp"
#include "conv/extract_market_index.hpp"
#include "instruments/rates/rate_futures_terms.hpp"
#include "lib/registration.hpp"
#include "trades/trade_arguments.hpp"
#include "trades/trade_class.hpp"

namespace py = pybind11;

namespace corvane {
namespace {

using RateFuturesHolder = TradeTermsHolder<RateFuturesTerms>;

// None for contract_size means that the size was left out, not a size of zero.
constexpr const char* kRateFuturesDoc =
    "RateFutures(identifier, start_date, end_date, futures_price, market_index, contract_size=None)\n--\n\n"
    "An exchange-traded interest-rate futures position.";

// Five required parameters, then the optional size, in the order of the signature above.
constexpr std::array<Parameter, 6> kRateFuturesParameters = {{
    {"identifier", true},
    {"start_date", true},
    {"end_date", true},
    {"futures_price", true},
    {"market_index", true},
    {"contract_size", false},
}};

// Converts the plain values first, then the index, then the dates, and fills the terms once the
// conversions have succeeded. A wrong market_index is therefore reported ahead of a wrong
// start_date.
RateFuturesHolder make_rate_futures(const py::args& call_args, const py::kwargs& kwargs) {
  const CallArguments args("RateFutures", kRateFuturesParameters, call_args, kwargs);
  std::string identifier = text_argument(args, "identifier");
  const double futures_price = float_argument(args, "futures_price");
  // Stays optional all the way into the terms, so no default size is repeated in this function.
  const std::optional<double> contract_size = optional_float_argument(args, "contract_size");
  MarketIndex market_index = extract_market_index(args.at("market_index"));
  const Date start_date = date_argument(args, "start_date");
  const Date end_date = date_argument(args, "end_date");
  RateFuturesTerms terms;
  terms.identifier = std::move(identifier);
  terms.market_index = std::move(market_index);
  terms.futures_price = futures_price;
  // Assigned without a test: a size that was left out arrives as an empty optional and replaces
  // whatever the terms were constructed with.
  terms.contract_size = contract_size;
  terms.start_date = start_date;
  terms.end_date = end_date;
  // No rate convention is passed, as the contract is given by its price.
  return make_trade_holder<RateFuturesHolder>(std::move(terms));
}

}  // namespace

void register_rate_futures(py::module_& scope) {
  // In force until the function returns, so the class docstring keeps its own signature in first
  // place.
  py::options options;
  options.disable_function_signatures();
  auto cls = define_trade_class<RateFuturesHolder>(scope, "RateFutures", kRateFuturesDoc, &make_rate_futures);
  // Shows the identifier, the accrual period and the price; the index and the contract size do not
  // appear, so two positions that differ in those alone print the same text.
  cls.def("__repr__", trade_property<RateFuturesHolder>("RateFutures", [](const RateFuturesTerms& t) {
            return "RateFutures(identifier='" + *t.identifier + "', start_date='" + t.start_date->to_string() +
                   "', end_date='" + t.end_date->to_string() + "', futures_price=" + repr_number(*t.futures_price) +
                   ")";
          }));
}

}  // namespace corvane
