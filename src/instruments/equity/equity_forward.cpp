/*
 * Stores the forward's terms unchecked, so even a NaN strike is accepted; the market index kept
 * here also serves as the discount index.
 */
#include "instruments/equity/equity_forward.hpp"

#include <utility>

namespace corvane {

EquityForward::EquityForward(std::string identifier, MarketIndex market_index, double strike, Date delivery_date,
                             DayCounter day_counter, Currency currency)
    : identifier_(std::move(identifier)),
      market_index_(std::move(market_index)),
      strike_(strike),
      delivery_date_(delivery_date),
      day_counter_(day_counter),
      currency_(currency) {}

}  // namespace corvane
