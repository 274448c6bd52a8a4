/*
 * Supplies one constant row of conventions for each of the four EURIBOR tenors. The rows differ in
 * their kind alone, so a change to a shared convention has to be made in all four.
 */
#include "indices/rate_indices/euribor.hpp"

namespace corvane {

const RateIndexRow& Euribor1mIndex::row() const {
  // Static, since row() hands out a reference that must stay valid after it returns.
  static constexpr RateIndexRow kRow{MarketIndexKind::EURIBOR1m, Currency::EUR, Calendar::target, DayCounter::Actual360, Frequency::Annual, 2, false};
  return kRow;
}

const RateIndexRow& Euribor3mIndex::row() const {
  static constexpr RateIndexRow kRow{MarketIndexKind::EURIBOR3m, Currency::EUR, Calendar::target, DayCounter::Actual360, Frequency::Annual, 2, false};
  return kRow;
}

const RateIndexRow& Euribor6mIndex::row() const {
  static constexpr RateIndexRow kRow{MarketIndexKind::EURIBOR6m, Currency::EUR, Calendar::target, DayCounter::Actual360, Frequency::Annual, 2, false};
  return kRow;
}

const RateIndexRow& Euribor12mIndex::row() const {
  static constexpr RateIndexRow kRow{MarketIndexKind::EURIBOR12m, Currency::EUR, Calendar::target, DayCounter::Actual360, Frequency::Annual, 2, false};
  return kRow;
}

}  // namespace corvane
