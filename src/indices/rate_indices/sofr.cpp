/*
 * Gives each SOFR index type its constant row, which the base class getters read. The rows share
 * currency, calendar, day counter, frequency and lag, and differ in the index kind and the
 * in-arrears flag.
 */
#include "indices/rate_indices/sofr.hpp"

namespace corvane {
namespace {

// The row stores a function pointer that takes no arguments, so the market choice is wrapped here;
// the calendar is built on each calendar() call and kRow can stay constexpr.
Calendar us_calendar() { return Calendar::united_states(UnitedStatesMarket::Sofr); }

}  // namespace

const RateIndexRow& SOFRIndex::row() const {
  static constexpr RateIndexRow kRow{MarketIndexKind::SOFR, Currency::USD, us_calendar, DayCounter::Actual360, Frequency::Annual, 1, true};
  return kRow;
}

const RateIndexRow& SOFRCompoundedIndex::row() const {
  static constexpr RateIndexRow kRow{MarketIndexKind::SOFRCompounded, Currency::USD, us_calendar, DayCounter::Actual360, Frequency::Annual, 1, true};
  return kRow;
}

// The term rates set in_arrears to false, unlike the two overnight-based rows above.
const RateIndexRow& TermSOFR1mIndex::row() const {
  static constexpr RateIndexRow kRow{MarketIndexKind::TermSOFR1m, Currency::USD, us_calendar, DayCounter::Actual360, Frequency::Annual, 1, false};
  return kRow;
}

const RateIndexRow& TermSOFR3mIndex::row() const {
  static constexpr RateIndexRow kRow{MarketIndexKind::TermSOFR3m, Currency::USD, us_calendar, DayCounter::Actual360, Frequency::Annual, 1, false};
  return kRow;
}

const RateIndexRow& TermSOFR6mIndex::row() const {
  static constexpr RateIndexRow kRow{MarketIndexKind::TermSOFR6m, Currency::USD, us_calendar, DayCounter::Actual360, Frequency::Annual, 1, false};
  return kRow;
}

const RateIndexRow& TermSOFR12mIndex::row() const {
  static constexpr RateIndexRow kRow{MarketIndexKind::TermSOFR12m, Currency::USD, us_calendar, DayCounter::Actual360, Frequency::Annual, 1, false};
  return kRow;
}

}  // namespace corvane
