#include "indices/rate_indices/aonia.hpp"

namespace corvane {
namespace {

Calendar weekends_calendar() { return Calendar::weekends_only(); }

}  // namespace

const RateIndexRow& AONIAIndex::row() const {
  static constexpr RateIndexRow kRow{MarketIndexKind::AONIA, Currency::AUD, weekends_calendar, DayCounter::Actual365, Frequency::Annual, 0, true};
  return kRow;
}

}  // namespace corvane
