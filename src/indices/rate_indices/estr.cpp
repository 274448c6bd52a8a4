#include "indices/rate_indices/estr.hpp"

namespace corvane {
namespace {

Calendar target_calendar() { return Calendar::target(); }

}  // namespace

const RateIndexRow& ESTRIndex::row() const {
  static constexpr RateIndexRow kRow{MarketIndexKind::ESTR, Currency::EUR, target_calendar, DayCounter::Actual360, Frequency::Annual, 1, true};
  return kRow;
}

}  // namespace corvane
