#include "instruments/cashflows/floating_rate_coupon.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "indices/rate_index_details.hpp"
#include "instruments/cashflows/internal/finite_checks.hpp"
#include "math/internal/number_text.hpp"
#include "time/calendar.hpp"
#include "utils/cv_error.hpp"

namespace corvane {
namespace {

DayCounter index_day_counter(const MarketIndex& index) {
  if (!index.is_rate_index()) return DayCounter::Actual360;
  return index.rate_index_details()->rate_definition().day_counter();
}

Calendar index_calendar(const MarketIndex& index) { return index.rate_index_details()->calendar(); }

CvError invalid_conventions() { return CvError::invalid_value("Invalid overnight coupon conventions or index"); }

bool lookback_in_range(const OvernightConventions& conventions) {
  return conventions.lookback_days >= 0 && conventions.lookback_days <= OvernightConventions::kMaxLookbackDays;
}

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

template <Scalar T>
std::optional<T> checked_fixing(const FixingLookup<T>& lookup, const MarketIndex& index, Date date) {
  std::optional<T> fixing = lookup(index, date);
  if (fixing && !std::isfinite(value(*fixing))) {
    throw CvError::invalid_value("Overnight fixing of " + index.to_string() + " for " + date.to_string() +
                                 " must be finite, got " + number_text(value(*fixing)));
  }
  return fixing;
}

}  // namespace

template <Scalar T>
FloatingRateCoupon<T>::FloatingRateCoupon(MarketIndex market_index, Date accrual_start_date, Date accrual_end_date,
                                          Date payment_date, double notional, T spread)
    : market_index_(std::move(market_index)),
      notional_(notional),
      spread_(std::move(spread)),
      accrual_start_date_(accrual_start_date),
      accrual_end_date_(accrual_end_date),
      payment_date_(payment_date),
      day_counter_(index_day_counter(market_index_)) {
  cashflows_internal::require_finite_notional(notional);
}

template <Scalar T>
void FloatingRateCoupon<T>::set_overnight_conventions(const OvernightConventions& conventions) {
  if (!lookback_in_range(conventions)) throw invalid_conventions();
  if (!market_index_.rate_index_details()->is_in_arrears()) throw invalid_conventions();
  overnight_conventions_ = conventions;
}

template <Scalar T>
void FloatingRateCoupon<T>::set_fixing(const T& fixing) const {
  cashflows_internal::require_finite_fixing(value(fixing));
  fixing_.store(fixing);
}

template <Scalar T>
T FloatingRateCoupon<T>::stored_fixing() const {
  std::optional<T> fixing = fixing_.load();
  if (!fixing) throw CvError::invalid_value("Fixing not set");
  return std::move(*fixing);
}

template <Scalar T>
T FloatingRateCoupon<T>::amount() const {
  return accrued_amount(accrual_start_date_, accrual_end_date_);
}

template <Scalar T>
T FloatingRateCoupon<T>::accrued_amount(Date from, Date to) const {
  const T fixing = stored_fixing();
  // The plain factor stays off the tape: one node over the fixing and the spread.
  const double factor = day_counter_.year_fraction(from, to) * notional_;
  return T((fixing + spread_) * factor);
}

template <Scalar T>
std::vector<OvernightPeriod> FloatingRateCoupon<T>::overnight_periods(const OvernightConventions& conventions) const {
  if (!lookback_in_range(conventions)) throw invalid_conventions();
  return periods_on(index_calendar(market_index_), conventions);
}

template <Scalar T>
std::vector<OvernightPeriod> FloatingRateCoupon<T>::periods_on(const Calendar& calendar,
                                                               const OvernightConventions& conventions) const {
  const Date start = accrual_start_date_;
  const Date end = accrual_end_date_;
  if (end - start > kMaxOvernightAccrualDays) {
    throw CvError::invalid_value("Invalid overnight accrual period or lookback");
  }
  std::vector<OvernightPeriod> periods;
  if (end > start) periods.reserve(static_cast<std::size_t>(end - start) + 1);
  // Consecutive business days stay consecutive when both move back by the same number of
  // business days, so each shifted date is the business day after the previous one: the
  // lookback is walked once per coupon, not once per day.
  Date day = calendar.adjust(start, BusinessDayConvention::Preceding);
  Date observed = calendar.advance(day, -conventions.lookback_days, TimeUnit::Days);
  while (day < end) {
    const Date next = calendar.adjust(day + 1, BusinessDayConvention::Following);
    const Date observed_next =
        conventions.lookback_days == 0 ? next : calendar.adjust(observed + 1, BusinessDayConvention::Following);
    const double weight = conventions.observation_shift
                              ? day_counter_.year_fraction(observed, observed_next)
                              : day_counter_.year_fraction(std::max(day, start), std::min(next, end));
    periods.push_back({observed, observed_next, weight});
    day = next;
    observed = observed_next;
  }
  if (periods.empty() || conventions.lockout_days >= periods.size()) {
    throw CvError::invalid_value("Overnight lockout must be shorter than the coupon");
  }
  return periods;
}

template <Scalar T>
std::vector<Date> FloatingRateCoupon<T>::overnight_fixing_dates(Date as_of) const {
  if (!overnight_conventions_) throw CvError::invalid_value("Not an overnight coupon");
  const OvernightConventions& conventions = *overnight_conventions_;
  if (accrual_start_date_ > as_of && conventions.lookback_days == 0) return {};
  const std::vector<OvernightPeriod> periods = periods_on(index_calendar(market_index_), conventions);
  std::vector<Date> dates;
  for (std::size_t j = 0; j < periods.size(); ++j) {
    const Date observed = periods[rate_period(j, periods.size(), conventions.lockout_days)].observation_start;
    if (observed > as_of || (!dates.empty() && dates.back() == observed)) continue;
    dates.push_back(observed);
  }
  return dates;
}

template <Scalar T>
T FloatingRateCoupon<T>::overnight_rate(Date evaluation_date, const DiscountFunction<T>& discount_factor,
                                        const FixingLookup<T>& fixing_lookup) const {
  if (!overnight_conventions_) throw CvError::invalid_value("Not an overnight coupon");
  const OvernightConventions& conventions = *overnight_conventions_;
  const Calendar calendar = index_calendar(market_index_);
  const Date start = accrual_start_date_;
  const Date end = accrual_end_date_;
  const double accrual = day_counter_.year_fraction(start, end);
  if (!(accrual > 0.0) || conventions.lookback_days < 0) {
    throw CvError::invalid_value("Invalid overnight accrual period or lookback");
  }
  const bool known_start = start == evaluation_date && checked_fixing(fixing_lookup, market_index_, start);

  T rate{};
  // A coupon wholly in the future under standard terms telescopes: the product of daily
  // forward growth factors is DF(start) / DF(end), two curve reads instead of one per day.
  if (start >= evaluation_date && !known_start && conventions.lookback_days == 0 && conventions.lockout_days == 0 &&
      conventions.averaging == OvernightAveraging::Compound && !conventions.include_spread &&
      calendar.is_business_day(start) && calendar.is_business_day(end)) {
    const T df_start = checked_discount_factor(discount_factor, start);
    const T df_end = checked_discount_factor(discount_factor, end);
    rate = T((df_start / df_end - 1.0) / accrual);
  } else {
    const std::vector<OvernightPeriod> periods = periods_on(calendar, conventions);
    const std::size_t n = periods.size();
    double denominator = accrual;
    if (conventions.observation_shift) {
      denominator = 0.0;
      for (const OvernightPeriod& p : periods) denominator += p.weight;
    }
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
          fixing = checked_fixing(fixing_lookup, market_index_, observed.observation_start);
        }
        if (fixing) {
          daily = std::move(*fixing);
        } else if (observed.observation_start < evaluation_date) {
          throw CvError::not_found("Missing " + market_index_.to_string() + " overnight fixing for " +
                                   observed.observation_start.to_string());
        } else {
          const T df_start = df_at(observed.observation_start);
          const T df_end = df_at(observed.observation_end);
          const double span = day_counter_.year_fraction(observed.observation_start, observed.observation_end);
          daily = T((df_start / df_end - 1.0) / span);
        }
      }
      const double w = periods[i].weight;
      // Only the accumulator the result uses is kept, and it starts from its first term,
      // so an AD coupon records no constant 0 or 1 and no unused running sum.
      if (averaging) {
        sum = i == 0 ? T(daily * w) : T(sum + daily * w);
      } else if (conventions.include_spread) {
        product = i == 0 ? T(1.0 + (daily + spread_) * w) : T(product * (1.0 + (daily + spread_) * w));
      } else {
        product = i == 0 ? T(1.0 + daily * w) : T(product * (1.0 + daily * w));
      }
    }
    if (averaging) {
      rate = T(sum / denominator);
    } else if (conventions.include_spread) {
      rate = T((product - 1.0) / denominator - spread_);
    } else {
      rate = T((product - 1.0) / denominator);
    }
  }
  if (!std::isfinite(value(rate))) {
    throw CvError::invalid_value("Overnight rate of " + market_index_.to_string() + " from " + start.to_string() +
                                 " to " + end.to_string() + " is not finite");
  }
  return rate;
}

template class FloatingRateCoupon<double>;
template class FloatingRateCoupon<Dual>;

}  // namespace corvane
