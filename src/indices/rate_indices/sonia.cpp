/*
 * Holds the constant row behind SONIAIndex's getters: United Kingdom calendar, Actual365, fixing
 * lag 0, in arrears.
 */
#include "indices/rate_indices/sonia.hpp"

namespace corvane {

const RateIndexRow& SONIAIndex::row() const {
  static constexpr RateIndexRow kRow{MarketIndexKind::SONIA, Currency::GBP, Calendar::united_kingdom, DayCounter::Actual365, Frequency::Annual, 0, true};
  return kRow;
}

}  // namespace corvane
