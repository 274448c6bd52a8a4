/*
 * Supplies CORRA's conventions as one constant row, whose static storage keeps the returned
 * reference valid.
 */
#include "indices/rate_indices/corra.hpp"

namespace corvane {

const RateIndexRow& CORRAIndex::row() const {
  static constexpr RateIndexRow kRow{MarketIndexKind::CORRA, Currency::CAD, Calendar::weekends_only, DayCounter::Actual365, Frequency::Annual, 0, true};
  return kRow;
}

}  // namespace corvane
