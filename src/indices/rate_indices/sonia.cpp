#include "indices/rate_indices/sonia.hpp"

namespace corvane {
namespace {

Calendar uk_calendar() { return Calendar::united_kingdom(); }

}  // namespace

const RateIndexRow& SONIAIndex::row() const {
  static constexpr RateIndexRow kRow{MarketIndexKind::SONIA, Currency::GBP, uk_calendar, DayCounter::Actual365, Frequency::Annual, 0, true};
  return kRow;
}

}  // namespace corvane
