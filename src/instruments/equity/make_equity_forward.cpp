#include "instruments/equity/make_equity_forward.hpp"

#include <utility>

#include "instruments/product_checks.hpp"
#include "utils/cv_error.hpp"

namespace corvane {

EquityForward MakeEquityForward::build() const {
  if (!terms_.identifier) throw CvError::value_not_set("Identifier");
  if (!terms_.market_index) throw CvError::value_not_set("Market index");
  if (!terms_.delivery_date) throw CvError::value_not_set("Delivery date");
  if (!terms_.strike) throw CvError::value_not_set("Strike");
  if (!terms_.currency) throw CvError::value_not_set("Currency");
  // A delivery price is a price of the shares, positive as an equity option's strike and an
  // FX forward's contract rate are: 0 or below is a typo, not a trade.
  require_finite_positive(*terms_.strike, "Strike");
  return EquityForward(*terms_.identifier, *terms_.market_index, *terms_.strike, *terms_.delivery_date,
                       terms_.day_counter.value_or(DayCounter::Actual360), *terms_.currency);
}

}  // namespace corvane
