#include "indices/rate_indices/swestr.hpp"

namespace corvane {
namespace {

Calendar weekends_calendar() { return Calendar::weekends_only(); }

}  // namespace

const RateIndexRow& SWESTRIndex::row() const {
  static constexpr RateIndexRow kRow{MarketIndexKind::SWESTR, Currency::SEK, weekends_calendar, DayCounter::Actual360, Frequency::Annual, 1, true};
  return kRow;
}

}  // namespace corvane
