/*
 * Holds the constant row behind ICPIndex's getters: null calendar, Actual360, fixing lag 1, in
 * arrears.
 */
#include "indices/rate_indices/icp.hpp"

namespace corvane {

const RateIndexRow& ICPIndex::row() const {
  static constexpr RateIndexRow kRow{MarketIndexKind::ICP, Currency::CLP, Calendar::null_calendar, DayCounter::Actual360, Frequency::Annual, 1, true};
  return kRow;
}

}  // namespace corvane
