/*
 * Stores a contract's terms unchecked and, for a holding, takes a contract count only if it is
 * finite and positive.
 */
#include "instruments/rates/rate_futures.hpp"

#include <utility>

#include "instruments/product_checks.hpp"

namespace corvane {

RateFutures::RateFutures(std::string identifier, MarketIndex market_index, double futures_price, double contract_size,
                         RateDefinition rate_definition, Date start_date, Date end_date)
    : identifier_(std::move(identifier)),
      market_index_(std::move(market_index)),
      futures_price_(futures_price),
      contract_size_(contract_size),
      rate_definition_(rate_definition),
      start_date_(start_date),
      end_date_(end_date) {}

RateFuturesTrade::RateFuturesTrade(RateFutures futures, double contracts, Date trade_date, Side side)
    : futures_(std::move(futures)), contracts_(contracts), trade_date_(trade_date), side_(side) {
  // Runs after the members are set; a throw here still means no trade exists. Selling 5 contracts
  // is 5 with PayShort, not -5.
  require_finite_positive(contracts, "Contracts");
}

}  // namespace corvane
