// The growth of one unit compounded on an overnight index's published fixings: each business
// day of the index calendar earns its fixing until the next business day, on the coupon's
// day count. A coupon on such an index whose accrual began before the evaluation date has
// earned this growth up to that date; the curve projects only the rest. A period on a term
// index fixed once instead, and one fixed before the evaluation date needs that fixing. What
// a period lacks is said here, for every index kind, whoever values it: a coupon alone, a
// caplet or a book's claim.
//
//   const auto dates = compounding_fixing_dates(sofr, start, evaluation_date);  // to request
//   double growth = compounded_fixings(sofr, DayCounter::Actual360, start, evaluation_date, lookup,
//                                      floating_coupon_text(sofr, start, end));
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "indices/market_index.hpp"
#include "time/date.hpp"
#include "time/day_counter.hpp"
#include "utils/cv_error.hpp"

namespace corvane {

// A published fixing of the index at a date, or nothing.
using PublishedFixing = std::function<std::optional<double>(Date)>;

// The business days of the index calendar whose fixings compound over [start, until): from
// the business day on or before `start` (a start on a holiday earns the rate fixed before
// it) to the last one before `until`, ascending; empty when `until` is not after `start`.
// A span longer than FloatingRateCoupon's kMaxOvernightAccrualDays is CvError::InvalidValue
// "Compounding period of {index} from {start} to {until} is too long"; an index without
// rate conventions fails with its own error.
std::vector<Date> compounding_fixing_dates(const MarketIndex& index, Date start, Date until);

// "Floating coupon on {index} from {start} to {end}": how a coupon is named where its fixings
// fail, alike whether it is valued alone or in an XVA run's book.
std::string floating_coupon_text(const MarketIndex& index, Date start, Date end);

// Π (1 + f(d) × τ(max(d, start), e(d))) over those days d, e(d) being the next of them, or
// `until` for the last, τ the year fraction on `day_counter`; 1 when there is none. A day
// without a fixing is CvError::NotFound naming what accrued and every day read, so that
// adding what it asks for is enough: "{subject} has accrued {index} since {start}, and the
// fixing store holds no {index} fixing for {date}: add the {index} fixing of each business
// day from {first day} to {last day} to the fixing store", followed, where the first day is
// before `start`, by why. A fixing that is not finite is CvError::InvalidValue.
double compounded_fixings(const MarketIndex& index, DayCounter day_counter, Date start, Date until,
                          const PublishedFixing& fixing, std::string_view subject);

// NotFound "{subject} fixed on {fixing date}, before the evaluation date {evaluation date},
// and the fixing store holds no {index} fixing for that date: add it to the fixing store":
// what a period on a term index lacks when its fixing was due before the evaluation date.
CvError missing_term_fixing(const MarketIndex& index, Date fixing_date, Date evaluation_date,
                            std::string_view subject);

// The fixing of a period on a term index from `start` to `end` that fixed at `start`, before
// the evaluation date: `fixings` at `start`, where `fixings` holds each index's published
// fixings (null: none at all, so the fixing is missing). Without it, missing_term_fixing
// naming the period as floating_coupon_text does. Every pricer that values such a coupon
// reads its fixing here, so that it is refused alike wherever it is valued.
double require_term_fixing(const std::unordered_map<MarketIndex, std::map<Date, double>>* fixings,
                           const MarketIndex& index, Date start, Date end, Date evaluation_date);

}  // namespace corvane
