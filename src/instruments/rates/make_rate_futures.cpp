#include "instruments/rates/make_rate_futures.hpp"

#include <utility>

#include "indices/rate_index_details.hpp"
#include "instruments/product_checks.hpp"

namespace corvane {


RateFutures MakeRateFutures::build() const {
  const std::string& identifier = required(terms_.identifier, "Identifier");
  const MarketIndex& index = required(terms_.market_index, "Market index");
  const Date start = required(terms_.start_date, "Start date");
  const Date end = required(terms_.end_date, "End date");
  const double price = required(terms_.futures_price, "Futures price");
  // The contract settles on the rate of its period: an end on or before the start leaves
  // none, which the pricer would meet only as a year fraction it cannot use.
  require_date_after("RateFutures", identifier, {"end date", end}, {"start date", start});
  require_finite(price, "Futures price");
  const double contract_size = terms_.contract_size.value_or(2500.0);
  require_finite_positive(contract_size, "Contract size");
  const RateDefinition definition =
      terms_.rate_definition ? *terms_.rate_definition : index.rate_index_details()->rate_definition();
  return RateFutures(identifier, index, price, contract_size, definition, start, end);
}

}  // namespace corvane
