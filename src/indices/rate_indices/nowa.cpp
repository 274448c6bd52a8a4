/*
 * Holds the constant row behind NOWAIndex's getters: weekends-only calendar, Actual360, fixing lag
 * 1, in arrears.
 */
#include "indices/rate_indices/nowa.hpp"

namespace corvane {

const RateIndexRow& NOWAIndex::row() const {
  static constexpr RateIndexRow kRow{MarketIndexKind::NOWA, Currency::NOK, Calendar::weekends_only, DayCounter::Actual360, Frequency::Annual, 1, true};
  return kRow;
}

}  // namespace corvane
