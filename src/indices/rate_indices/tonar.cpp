#include "indices/rate_indices/tonar.hpp"

namespace corvane {
namespace {

Calendar japan_calendar() { return Calendar::japan(); }

}  // namespace

const RateIndexRow& TONARIndex::row() const {
  static constexpr RateIndexRow kRow{MarketIndexKind::TONAR, Currency::JPY, japan_calendar, DayCounter::Actual365, Frequency::Annual, 1, true};
  return kRow;
}

}  // namespace corvane
