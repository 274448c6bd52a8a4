/*
 * Supplies AONIA's conventions as one constant row, static so that the returned reference outlives
 * the call.
 */
#include "indices/rate_indices/aonia.hpp"

namespace corvane {

const RateIndexRow& AONIAIndex::row() const {
  static constexpr RateIndexRow kRow{MarketIndexKind::AONIA, Currency::AUD, Calendar::weekends_only, DayCounter::Actual365, Frequency::Annual, 0, true};
  return kRow;
}

}  // namespace corvane
