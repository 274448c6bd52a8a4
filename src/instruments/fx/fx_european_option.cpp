/*
 * Stores an FX option's terms as given and works out its currency pair from the stored market
 * index on request.
 */
#include "instruments/fx/fx_european_option.hpp"

#include <utility>

#include "utils/cv_error.hpp"

namespace corvane {

FxEuropeanOption::FxEuropeanOption(Strike strike, std::string identifier, MarketIndex market_index, Date expiry_date,
                                   OptionType option_type, DayCounter day_counter, Currency base_currency,
                                   Currency quote_currency)
    : strike_(strike),
      identifier_(std::move(identifier)),
      market_index_(std::move(market_index)),
      expiry_date_(expiry_date),
      option_type_(option_type),
      day_counter_(day_counter),
      base_currency_(base_currency),
      quote_currency_(quote_currency) {}

// The pair comes from the index alone; base_currency_ and quote_currency_ play no part. An index
// without a pair throws rather than letting an empty optional be dereferenced.
FxPair FxEuropeanOption::pair() const {
  const std::optional<FxPair> pair = market_index_.pair();
  if (!pair) throw CvError::invalid_value("Invalid Market Index for FXEuropeanOption");
  return *pair;
}

}  // namespace corvane
