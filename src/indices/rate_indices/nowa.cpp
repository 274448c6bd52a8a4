#include "indices/rate_indices/nowa.hpp"

namespace corvane {
namespace {

Calendar weekends_calendar() { return Calendar::weekends_only(); }

}  // namespace

const RateIndexRow& NOWAIndex::row() const {
  static constexpr RateIndexRow kRow{MarketIndexKind::NOWA, Currency::NOK, weekends_calendar, DayCounter::Actual360, Frequency::Annual, 1, true};
  return kRow;
}

}  // namespace corvane
