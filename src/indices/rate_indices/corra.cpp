#include "indices/rate_indices/corra.hpp"

namespace corvane {
namespace {

Calendar weekends_calendar() { return Calendar::weekends_only(); }

}  // namespace

const RateIndexRow& CORRAIndex::row() const {
  static constexpr RateIndexRow kRow{MarketIndexKind::CORRA, Currency::CAD, weekends_calendar, DayCounter::Actual365, Frequency::Annual, 0, true};
  return kRow;
}

}  // namespace corvane
