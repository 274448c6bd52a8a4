/*
 * Holds the constant row behind SWESTRIndex's getters: weekends-only calendar, Actual360, fixing
 * lag 1, in arrears.
 */
#include "indices/rate_indices/swestr.hpp"

namespace corvane {

const RateIndexRow& SWESTRIndex::row() const {
  static constexpr RateIndexRow kRow{MarketIndexKind::SWESTR, Currency::SEK, Calendar::weekends_only, DayCounter::Actual360, Frequency::Annual, 1, true};
  return kRow;
}

}  // namespace corvane
