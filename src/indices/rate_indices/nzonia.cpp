#include "indices/rate_indices/nzonia.hpp"

namespace corvane {
namespace {

Calendar weekends_calendar() { return Calendar::weekends_only(); }

}  // namespace

const RateIndexRow& NZONIAIndex::row() const {
  static constexpr RateIndexRow kRow{MarketIndexKind::NZONIA, Currency::NZD, weekends_calendar, DayCounter::Actual365, Frequency::Annual, 0, true};
  return kRow;
}

}  // namespace corvane
