/*
 * Stores the option's terms without checking them. MakeEquityEuropeanOption::build() tests for
 * missing terms and a bad strike before it calls this constructor, so direct callers must do that
 * themselves.
 */
#include "instruments/equity/equity_european_option.hpp"

#include <utility>

namespace corvane {

EquityEuropeanOption::EquityEuropeanOption(Strike strike, std::string identifier, MarketIndex market_index,
                                           Date expiry_date, OptionType option_type, DayCounter day_counter,
                                           Currency currency)
    : strike_(strike),
      identifier_(std::move(identifier)),
      market_index_(std::move(market_index)),
      expiry_date_(expiry_date),
      option_type_(option_type),
      day_counter_(day_counter),
      currency_(currency) {}

}  // namespace corvane
