/*
 * Holds the constant row behind TONARIndex's getters: Japanese calendar, Actual365, lag 1, in
 * arrears.
 */
#include "indices/rate_indices/tonar.hpp"

namespace corvane {

const RateIndexRow& TONARIndex::row() const {
  static constexpr RateIndexRow kRow{MarketIndexKind::TONAR, Currency::JPY, Calendar::japan, DayCounter::Actual365, Frequency::Annual, 1, true};
  return kRow;
}

}  // namespace corvane
