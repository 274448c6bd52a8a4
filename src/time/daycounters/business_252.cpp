#include "time/daycounters/business_252.hpp"

#include <algorithm>

#include "time/calendar.hpp"

namespace corvane {
namespace {

// Business days of [from, to] (from <= to). The calendar walks at most kMaxWalkDays in
// one call, so a wider range is counted in consecutive pieces: the count never fails,
// and its cost stays proportional to the span.
std::int64_t business_days_in(const Calendar& brazil, Date from, Date to) {
  std::int64_t count = 0;
  for (;;) {
    const std::int64_t span = to - from;
    const Date piece_end = span < Calendar::kMaxWalkDays ? to : from + (Calendar::kMaxWalkDays - 1);
    count += brazil.business_days_between(from, piece_end, true, true);
    if (piece_end == to) return count;
    from = piece_end + 1;
  }
}

}  // namespace

std::int64_t Business252::day_count(Date start, Date end) const {
  static const Calendar brazil = Calendar::brazil(BrazilMarket::Settlement);
  if (end < start) return -business_days_in(brazil, end, start);
  return business_days_in(brazil, start, end);
}

double Business252::year_fraction(Date start, Date end) const {
  return static_cast<double>(day_count(start, end)) / 252.0;
}

}  // namespace corvane
