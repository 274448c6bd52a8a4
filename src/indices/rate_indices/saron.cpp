/*
 * Holds the constant row behind SARONIndex's getters: weekends-only calendar, Actual360, fixing
 * lag 0, in arrears.
 */
#include "indices/rate_indices/saron.hpp"

namespace corvane {

const RateIndexRow& SARONIndex::row() const {
  static constexpr RateIndexRow kRow{MarketIndexKind::SARON, Currency::CHF, Calendar::weekends_only, DayCounter::Actual360, Frequency::Annual, 0, true};
  return kRow;
}

}  // namespace corvane
