/*
 * Supplies the conventions of ESTR as one constant row, static because row() returns a reference.
 */
#include "indices/rate_indices/estr.hpp"

namespace corvane {

const RateIndexRow& ESTRIndex::row() const {
  static constexpr RateIndexRow kRow{MarketIndexKind::ESTR, Currency::EUR, Calendar::target, DayCounter::Actual360, Frequency::Annual, 1, true};
  return kRow;
}

}  // namespace corvane
