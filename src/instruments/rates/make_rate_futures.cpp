#include "instruments/rates/make_rate_futures.hpp"

#include <utility>

#include "indices/rate_index_details.hpp"
#include "instruments/builder_field.hpp"
#include "instruments/product_checks.hpp"

namespace corvane {

MakeRateFutures MakeRateFutures::with_identifier(std::string v) const {
  return with_field(*this, &MakeRateFutures::identifier_, std::move(v));
}
MakeRateFutures MakeRateFutures::with_market_index(MarketIndex v) const {
  return with_field(*this, &MakeRateFutures::market_index_, std::move(v));
}
MakeRateFutures MakeRateFutures::with_futures_price(double v) const {
  return with_field(*this, &MakeRateFutures::futures_price_, v);
}
MakeRateFutures MakeRateFutures::with_contract_size(double v) const {
  return with_field(*this, &MakeRateFutures::contract_size_, v);
}
MakeRateFutures MakeRateFutures::with_rate_definition(RateDefinition v) const {
  return with_field(*this, &MakeRateFutures::rate_definition_, v);
}
MakeRateFutures MakeRateFutures::with_start_date(Date v) const {
  return with_field(*this, &MakeRateFutures::start_date_, v);
}
MakeRateFutures MakeRateFutures::with_end_date(Date v) const {
  return with_field(*this, &MakeRateFutures::end_date_, v);
}

RateFutures MakeRateFutures::build() const {
  const std::string& identifier = required(identifier_, "Identifier");
  const MarketIndex& index = required(market_index_, "Market index");
  const Date start = required(start_date_, "Start date");
  const Date end = required(end_date_, "End date");
  const double price = required(futures_price_, "Futures price");
  require_finite(price, "Futures price");
  const double contract_size = contract_size_.value_or(2500.0);
  require_finite_positive(contract_size, "Contract size");
  const RateDefinition definition =
      rate_definition_ ? *rate_definition_ : index.rate_index_details()->rate_definition();
  return RateFutures(identifier, index, price, contract_size, definition, start, end);
}

}  // namespace corvane
