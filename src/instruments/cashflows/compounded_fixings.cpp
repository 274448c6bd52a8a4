/*
 * Compounds daily overnight fixings into a growth factor and words the errors for absent fixings.
 * compounding_fixing_dates lists the days whose fixings count; compounded_fixings asks the
 * caller's lookup for each in turn and throws at the first absent or non-finite rate. Term rates
 * take a separate path, with one lookup at the period's start date.
 */
#include "instruments/cashflows/compounded_fixings.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "indices/rate_index_details.hpp"
#include "instruments/cashflows/floating_rate_coupon.hpp"
#include "time/calendar.hpp"
#include "utils/cv_error.hpp"
#include "utils/number_text.hpp"

namespace corvane {

std::vector<Date> compounding_fixing_dates(const MarketIndex& index, Date start, Date until) {
  // An empty or reversed period has no fixing days, which leaves the compounded growth at exactly
  // 1.
  if (!(until > start)) return {};
  // The same bound as an overnight coupon's accrual: a date typo cannot make the list of
  // days run to millions.
  if (until - start > FloatingRateCoupon<double>::kMaxOvernightAccrualDays) {
    throw CvError::invalid_value("Compounding period of " + index.to_string() + " from " + start.to_string() + " to " +
                                 until.to_string() + " is too long");
  }
  const Calendar calendar = index.rate_index_details()->calendar();
  // A start on a non-business day steps back to the last business day, whose fixing still applies:
  // a Saturday start reads Friday's.
  const Date first = calendar.adjust(start, BusinessDayConvention::Preceding);
  // The range ends a day before until, because a fixing on until itself would earn nothing within
  // the period.
  return calendar.business_day_list(first, until - 1);
}

namespace {

// The days run from the business day on or before the start: a period starting on a weekend
// reads the Friday's fixing, which a remedy naming the period's own dates would leave out.
CvError missing_fixing(const MarketIndex& index, Date start, const std::vector<Date>& days, Date missing,
                       std::string_view subject) {
  // Needs a non-empty list for front() and back(); the caller guarantees it by calling from inside
  // its loop over the days.
  const std::string name = index.to_string();
  std::string text = std::string(subject) + " has accrued " + name + " since " + start.to_string() +
                     ", and the fixing store holds no " + name + " fixing for " + missing.to_string() + ": add the " +
                     name + " fixing of each business day from " + days.front().to_string() + " to " +
                     days.back().to_string() + " to the fixing store";
  if (days.front() < start) {
    text += " (a period starting on " + start.to_string() + ", a day without a fixing, earns the one of " +
            days.front().to_string() + " before it)";
  }
  return CvError::not_found(std::move(text));
}

}  // namespace

CvError missing_term_fixing(const MarketIndex& index, Date fixing_date, Date evaluation_date,
                            std::string_view subject) {
  return CvError::not_found(std::string(subject) + " fixed on " + fixing_date.to_string() +
                            ", before the evaluation date " + evaluation_date.to_string() +
                            ", and the fixing store holds no " + index.to_string() +
                            " fixing for that date: add it to the fixing store");
}

// A null store, an index without a series and a series without this exact date all end in the same
// error; no nearby date is tried.
double require_term_fixing(const std::unordered_map<MarketIndex, std::map<Date, double>>* fixings,
                           const MarketIndex& index, Date start, Date end, Date evaluation_date) {
  if (fixings != nullptr) {
    if (const auto series = fixings->find(index); series != fixings->end()) {
      if (const auto fixing = series->second.find(start); fixing != series->second.end()) return fixing->second;
    }
  }
  throw missing_term_fixing(index, start, evaluation_date, floating_coupon_text(index, start, end));
}

std::string floating_coupon_text(const MarketIndex& index, Date start, Date end) {
  return "Floating coupon on " + index.to_string() + " from " + start.to_string() + " to " + end.to_string();
}

// Returns a growth factor, not a rate: the interest earned is the result minus 1.
double compounded_fixings(const MarketIndex& index, DayCounter day_counter, Date start, Date until,
                          const PublishedFixing& fixing, std::string_view subject) {
  const std::vector<Date> days = compounding_fixing_dates(index, start, until);
  double growth = 1.0;
  for (std::size_t i = 0; i < days.size(); ++i) {
    const std::optional<double> rate = fixing(days[i]);
    if (!rate) throw missing_fixing(index, start, days, days[i], subject);
    if (!std::isfinite(*rate)) {
      throw CvError::invalid_value("Overnight fixing of " + index.to_string() + " for " + days[i].to_string() +
                                   " must be finite, got " + number_text(*rate));
    }
    // Clips the first day to the start, so a fixing from before the period earns only from the
    // start. From Saturday to Tuesday on a weekends-only calendar, Friday's rate earns two days
    // and Monday's one; at 0.036 on Actual360 that is 1.0002 * 1.0001 = 1.00030002.
    const Date earned_from = std::max(days[i], start);
    const Date earned_to = i + 1 < days.size() ? days[i + 1] : until;
    // fma computes rate * fraction + 1 with a single rounding, which keeps more of the tiny daily
    // interest.
    growth *= std::fma(*rate, day_counter.year_fraction(earned_from, earned_to), 1.0);
  }
  return growth;
}

}  // namespace corvane
