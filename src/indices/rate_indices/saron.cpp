#include "indices/rate_indices/saron.hpp"

namespace corvane {
namespace {

Calendar weekends_calendar() { return Calendar::weekends_only(); }

}  // namespace

const RateIndexRow& SARONIndex::row() const {
  static constexpr RateIndexRow kRow{MarketIndexKind::SARON, Currency::CHF, weekends_calendar, DayCounter::Actual360, Frequency::Annual, 0, true};
  return kRow;
}

}  // namespace corvane
