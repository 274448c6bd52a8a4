#include "instruments/cashflows/internal/overnight_compounding.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "utils/cv_error.hpp"
#include "utils/internal_fault.hpp"
#include "utils/number_text.hpp"

namespace corvane::cashflows_internal {
namespace {

// The period whose observation dates period i uses: under a lockout the final periods
// repeat the rate of the last period before them.
std::size_t rate_period(std::size_t i, std::size_t n, std::uint64_t lockout) {
  return lockout > 0 && i >= n - lockout ? n - lockout - 1 : i;
}

template <Scalar T>
T checked_discount_factor(const DiscountFunction<T>& discount_factor, Date date) {
  T df = discount_factor(date);
  if (!std::isfinite(value(df)) || !(value(df) > 0.0)) {
    throw CvError::invalid_value("Discount factor at " + date.to_string() + " must be finite and positive, got " +
                                 number_text(value(df)));
  }
  return df;
}

[[noreturn]] void throw_non_finite_fixing(const MarketIndex& index, Date date, double fixing) {
  throw CvError::invalid_value("Overnight fixing of " + index.to_string() + " for " + date.to_string() +
                               " must be finite, got " + number_text(fixing));
}

// Called once per observed day: the message is built out of line so that this stays
// small enough to inline, and the found fixing is read out of the optional once.
template <Scalar T>
std::optional<T> checked_fixing(const FixingLookup<T>& lookup, const MarketIndex& index, Date date) {
  std::optional<T> found = lookup(index, date);
  if (!found) return std::nullopt;
  if (!std::isfinite(value(*found))) throw_non_finite_fixing(index, date, value(*found));
  return found;
}

// Whether a business day and the next always span a positive fraction: under the actual
// counts they do; under 30/360 (the 30th to the 31st) or Business252 (a day closed on the
// Brazilian calendar) the span can be zero, and then the daily rate has no value.
bool has_positive_daily_fractions(DayCounter day_counter) {
  const DayCounter::Kind kind = day_counter.kind();
  return kind == DayCounter::Actual360 || kind == DayCounter::Actual365 || kind == DayCounter::ActualActual;
}

// The span the daily rate of a projected period is annualised over: under a shifted
// observation the weight already is this span.
double daily_span(const OvernightPeriod& period, const OvernightConventions& conventions, DayCounter day_counter) {
  return conventions.observation_shift ? period.weight
                                       : day_counter.year_fraction(period.observation_start, period.observation_end);
}

// The end of the run of projected periods from `first` on whose growth factors telescope.
// A period's factor 1 + w (P(s) / P(e) - 1) / span is P(s) / P(e) in exact arithmetic when
// its weight w equals its span and the span is not zero; consecutive periods share their
// observation dates, so the run's product is P(first start) / P(last end). Periods from
// `limit` on (the one whose rate a lockout repeats, and those repeating it) stay out.
std::size_t telescoping_run_end(const std::vector<OvernightPeriod>& periods, std::size_t first, std::size_t limit,
                                const OvernightConventions& conventions, DayCounter day_counter) {
  std::size_t j = first;
  while (j < limit) {
    const double span = daily_span(periods[j], conventions, day_counter);
    if (!(span != 0.0) || periods[j].weight != span) break;
    ++j;
  }
  return j;
}

// A coupon wholly in the future under standard terms telescopes: with no lookback and
// both ends business days, each daily weight is the span its rate is defined over, so the
// product of daily growth factors is DF(start) / DF(end), two curve reads instead of one
// per day.
bool projects_as_discount_ratio(const OvernightAccrual& accrual, Date evaluation_date, bool known_start) {
  const OvernightConventions& conventions = accrual.conventions;
  // Daily compounding without the spread inside: projected growth factors may telescope.
  const bool plain_compounding = conventions.averaging == OvernightAveraging::Compound && !conventions.include_spread;
  return accrual.start >= evaluation_date && !known_start && plain_compounding && conventions.lookback_days == 0 &&
         conventions.lockout_days == 0 && has_positive_daily_fractions(accrual.day_counter) &&
         accrual.calendar.is_business_day(accrual.start) && accrual.calendar.is_business_day(accrual.end);
}

}  // namespace

std::vector<OvernightPeriod> overnight_periods(const OvernightAccrual& accrual) {
  const Calendar& calendar = accrual.calendar;
  const OvernightConventions& conventions = accrual.conventions;
  const DayCounter day_counter = accrual.day_counter;
  const Date start = accrual.start;
  const Date end = accrual.end;
  if (end - start > FloatingRateCoupon<double>::kMaxOvernightAccrualDays) {
    throw CvError::invalid_value("Invalid overnight accrual period or lookback");
  }
  std::vector<OvernightPeriod> periods;
  const Date first_day = calendar.adjust(start, BusinessDayConvention::Preceding);
  if (first_day < end) {
    // The observation dates are consecutive business days starting `lookback` business
    // days before the first accrual day, and the accrual days are the same business days
    // `lookback` places later: one list of business days serves both, found in one pass
    // over the calendar table instead of two calendar searches per day.
    const Date first_observed = calendar.advance(first_day, -conventions.lookback_days, TimeUnit::Days);
    const std::vector<Date> business_days =
        calendar.business_day_list(first_observed, calendar.adjust(end, BusinessDayConvention::Following));
    const auto lag = static_cast<std::size_t>(
        std::lower_bound(business_days.begin(), business_days.end(), first_day) - business_days.begin());
    if (business_days.empty() || business_days.front() != first_observed || lag >= business_days.size() ||
        business_days[lag] != first_day) {
      throw InternalFault("overnight observation dates do not lead to the first accrual day");
    }
    periods.reserve(business_days.size() - lag);
    for (std::size_t i = 0; i + lag + 1 < business_days.size() && business_days[i + lag] < end; ++i) {
      const Date day = business_days[i + lag];
      const Date next = business_days[i + lag + 1];
      const Date observed = business_days[i];
      const Date observed_next = business_days[i + 1];
      const double weight = conventions.observation_shift
                                ? day_counter.year_fraction(observed, observed_next)
                                : day_counter.year_fraction(std::max(day, start), std::min(next, end));
      periods.push_back({observed, observed_next, weight});
    }
  }
  if (periods.empty() || conventions.lockout_days >= periods.size()) {
    throw CvError::invalid_value("Overnight lockout must be shorter than the coupon");
  }
  return periods;
}

std::vector<Date> overnight_fixing_dates(const OvernightAccrual& accrual, Date as_of) {
  const OvernightConventions& conventions = accrual.conventions;
  if (accrual.start > as_of && conventions.lookback_days == 0) return {};
  const std::vector<OvernightPeriod> periods = overnight_periods(accrual);
  std::vector<Date> dates;
  for (std::size_t j = 0; j < periods.size(); ++j) {
    const Date observed = periods[rate_period(j, periods.size(), conventions.lockout_days)].observation_start;
    if (observed > as_of || (!dates.empty() && dates.back() == observed)) continue;
    dates.push_back(observed);
  }
  return dates;
}

template <Scalar T>
T overnight_rate(const OvernightAccrual& accrual, const T& spread, Date evaluation_date,
                 const DiscountFunction<T>& discount_factor, const FixingLookup<T>& fixing_lookup) {
  const OvernightConventions& conventions = accrual.conventions;
  const MarketIndex& index = accrual.index;
  const DayCounter day_counter = accrual.day_counter;
  const Date start = accrual.start;
  const Date end = accrual.end;
  const double accrual_fraction = day_counter.year_fraction(start, end);
  if (!(accrual_fraction > 0.0) || conventions.lookback_days < 0) {
    throw CvError::invalid_value("Invalid overnight accrual period or lookback");
  }
  const bool known_start = start == evaluation_date && checked_fixing(fixing_lookup, index, start);

  T rate{};
  const bool plain_compounding = conventions.averaging == OvernightAveraging::Compound && !conventions.include_spread;
  if (projects_as_discount_ratio(accrual, evaluation_date, known_start)) {
    const T df_start = checked_discount_factor(discount_factor, start);
    const T df_end = checked_discount_factor(discount_factor, end);
    rate = FloatingRateCoupon<T>::discount_ratio_rate(df_start, df_end, accrual_fraction);
  } else {
    const std::vector<OvernightPeriod> periods = overnight_periods(accrual);
    const std::size_t n = periods.size();
    // Under a shifted observation the rate is annualised over the summed weights, added
    // up in the main loop below in period order.
    double weight_sum = 0.0;
    // The forward of the previous day ends where today's starts: one curve read per day.
    Date cached_date;
    T cached_df{};
    bool has_cached = false;
    const auto df_at = [&](Date date) {
      if (!has_cached || cached_date != date) {
        cached_df = checked_discount_factor(discount_factor, date);
        cached_date = date;
        has_cached = true;
      }
      return cached_df;
    };
    const bool averaging = conventions.averaging == OvernightAveraging::Simple;
    // Under a lockout the period whose rate is repeated is computed day by day.
    const std::size_t telescoping_limit =
        conventions.lockout_days > 0 ? static_cast<std::size_t>(n - conventions.lockout_days - 1) : n;
    T daily{};
    T sum{};
    T product{};
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t k = rate_period(i, n, conventions.lockout_days);
      // A locked-out period repeats the rate just computed for period k.
      if (k == i) {
        const OvernightPeriod& observed = periods[k];
        std::optional<T> fixing;
        if (observed.observation_start <= evaluation_date) {
          fixing = checked_fixing(fixing_lookup, index, observed.observation_start);
        }
        if (fixing) {
          daily = std::move(*fixing);
        } else if (observed.observation_start < evaluation_date) {
          throw CvError::not_found("Missing " + index.to_string() + " overnight fixing for " +
                                   observed.observation_start.to_string());
        } else {
          // Every later period is projected too (observation dates increase), so the
          // projected tail telescopes as far as its weights are its spans.
          const std::size_t run_end =
              plain_compounding ? telescoping_run_end(periods, i, telescoping_limit, conventions, day_counter) : i;
          if (run_end > i + 1) {
            // Read in date order, so the run's last factor is the next period's first.
            const T df_start = df_at(observed.observation_start);
            const T df_end = df_at(periods[run_end - 1].observation_end);
            const T growth = T(df_start / df_end);
            product = i == 0 ? growth : T(product * growth);
            for (std::size_t j = i; j < run_end; ++j) weight_sum += periods[j].weight;
            i = run_end - 1;
            continue;
          }
          const T df_start = df_at(observed.observation_start);
          const T df_end = df_at(observed.observation_end);
          daily = T((df_start / df_end - 1.0) / daily_span(observed, conventions, day_counter));
        }
      }
      const double w = periods[i].weight;
      weight_sum += w;
      // Only the accumulator the result uses is kept, and it starts from its first term,
      // so an AD coupon records no constant 0 or 1 and no unused running sum.
      if (averaging) {
        sum = i == 0 ? T(daily * w) : T(sum + daily * w);
      } else if (conventions.include_spread) {
        product = i == 0 ? T(1.0 + (daily + spread) * w) : T(product * (1.0 + (daily + spread) * w));
      } else {
        product = i == 0 ? T(1.0 + daily * w) : T(product * (1.0 + daily * w));
      }
    }
    const double denominator = conventions.observation_shift ? weight_sum : accrual_fraction;
    if (averaging) {
      rate = T(sum / denominator);
    } else if (conventions.include_spread) {
      rate = T((product - 1.0) / denominator - spread);
    } else {
      rate = T((product - 1.0) / denominator);
    }
  }
  if (!std::isfinite(value(rate))) {
    throw CvError::invalid_value("Overnight rate of " + index.to_string() + " from " + start.to_string() + " to " +
                                 end.to_string() + " is not finite");
  }
  return rate;
}

template <Scalar T>
std::optional<double> discount_ratio_accrual_fraction(const OvernightAccrual& accrual, Date evaluation_date,
                                                      const FixingLookup<T>& fixing_lookup) {
  const double accrual_fraction = accrual.day_counter.year_fraction(accrual.start, accrual.end);
  if (!(accrual_fraction > 0.0) || accrual.conventions.lookback_days < 0) return std::nullopt;
  const bool known_start =
      accrual.start == evaluation_date && checked_fixing(fixing_lookup, accrual.index, accrual.start);
  if (!projects_as_discount_ratio(accrual, evaluation_date, known_start)) return std::nullopt;
  return accrual_fraction;
}

template std::optional<double> discount_ratio_accrual_fraction<double>(const OvernightAccrual&, Date,
                                                                       const FixingLookup<double>&);
template std::optional<double> discount_ratio_accrual_fraction<Dual>(const OvernightAccrual&, Date,
                                                                     const FixingLookup<Dual>&);

template double overnight_rate<double>(const OvernightAccrual&, const double&, Date, const DiscountFunction<double>&,
                                       const FixingLookup<double>&);
template Dual overnight_rate<Dual>(const OvernightAccrual&, const Dual&, Date, const DiscountFunction<Dual>&,
                                   const FixingLookup<Dual>&);

}  // namespace corvane::cashflows_internal
