#include "indices/rate_indices/icp.hpp"

namespace corvane {
namespace {

Calendar null_calendar() { return Calendar::null_calendar(); }

}  // namespace

const RateIndexRow& ICPIndex::row() const {
  static constexpr RateIndexRow kRow{MarketIndexKind::ICP, Currency::CLP, null_calendar, DayCounter::Actual360, Frequency::Annual, 1, true};
  return kRow;
}

}  // namespace corvane
