#include "indices/rate_indices/tibor.hpp"

namespace corvane {
namespace {

Calendar weekends_calendar() { return Calendar::weekends_only(); }

}  // namespace

const RateIndexRow& Tibor3mIndex::row() const {
  static constexpr RateIndexRow kRow{MarketIndexKind::TIBOR3m, Currency::JPY, weekends_calendar, DayCounter::Actual365, Frequency::Semiannual, 2, false};
  return kRow;
}

const RateIndexRow& Tibor6mIndex::row() const {
  static constexpr RateIndexRow kRow{MarketIndexKind::TIBOR6m, Currency::JPY, weekends_calendar, DayCounter::Actual365, Frequency::Semiannual, 2, false};
  return kRow;
}

}  // namespace corvane
