/*
 * Holds the constant row behind NZONIAIndex's getters: weekends-only calendar, Actual365, fixing
 * lag 0, in arrears.
 */
#include "indices/rate_indices/nzonia.hpp"

namespace corvane {

const RateIndexRow& NZONIAIndex::row() const {
  static constexpr RateIndexRow kRow{MarketIndexKind::NZONIA, Currency::NZD, Calendar::weekends_only, DayCounter::Actual365, Frequency::Annual, 0, true};
  return kRow;
}

}  // namespace corvane
