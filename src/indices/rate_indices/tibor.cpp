/*
 * Supplies the rows of the two TIBOR tenors, which differ only in index kind; both use a
 * Semiannual frequency, lag 2 and no arrears.
 */
#include "indices/rate_indices/tibor.hpp"

namespace corvane {

const RateIndexRow& Tibor3mIndex::row() const {
  static constexpr RateIndexRow kRow{MarketIndexKind::TIBOR3m, Currency::JPY, Calendar::weekends_only, DayCounter::Actual365, Frequency::Semiannual, 2, false};
  return kRow;
}

const RateIndexRow& Tibor6mIndex::row() const {
  static constexpr RateIndexRow kRow{MarketIndexKind::TIBOR6m, Currency::JPY, Calendar::weekends_only, DayCounter::Actual365, Frequency::Semiannual, 2, false};
  return kRow;
}

}  // namespace corvane
