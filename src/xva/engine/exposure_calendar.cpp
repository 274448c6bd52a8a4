#include "xva/engine/exposure_calendar.hpp"

#include <optional>
#include <string>

#include "utils/cv_error.hpp"

namespace corvane {

ExposureCalendar::ExposureCalendar(Date evaluation_date, Frequency frequency) : evaluation_date_(evaluation_date) {
  if (frequency == Frequency::Once) return;
  const std::optional<Period> period = Period::from_frequency(frequency);
  if (!period || period->length() <= 0) {
    throw CvError::invalid_value("XVA exposure frequency " + std::string(name(frequency)) + " has no date step");
  }
  step_ = period;
}

std::optional<Date> ExposureCalendar::step(std::int64_t k) const {
  if (!step_) return k == 0 ? std::optional<Date>(evaluation_date_) : std::nullopt;
  std::int64_t n = 0;
  if (__builtin_mul_overflow(k, std::int64_t{step_->length()}, &n)) return std::nullopt;
  return evaluation_date_.try_advance(n, step_->units());
}

std::int64_t ExposureCalendar::steps_on_or_before(Date date) const {
  if (!step_ || date < evaluation_date_) return 0;
  // A first guess from the mean length of a step in the Gregorian calendar, then moved to
  // the exact count: months of unequal length and a day clamped to a month's end put the
  // guess off by a step or two at most, whatever the horizon.
  const double days = static_cast<double>(date - evaluation_date_);
  const double n = static_cast<double>(step_->length());
  double step_days = n;
  switch (step_->units()) {
    case TimeUnit::Days: break;
    case TimeUnit::Weeks: step_days = 7.0 * n; break;
    case TimeUnit::Months: step_days = 30.436875 * n; break;
    case TimeUnit::Years: step_days = 365.2425 * n; break;
  }
  std::int64_t k = static_cast<std::int64_t>(days / step_days);
  while (k > 0 && !(step(k) && *step(k) <= date)) --k;
  while (step(k + 1) && *step(k + 1) <= date) ++k;
  return k;
}

std::uint64_t ExposureCalendar::count_to(Date horizon) const {
  if (!(horizon > evaluation_date_)) return 1;
  const std::int64_t k = steps_on_or_before(horizon);
  // The steps before the horizon and the evaluation date, then the horizon.
  const bool horizon_is_step = k > 0 && step(k) == horizon;
  return static_cast<std::uint64_t>(horizon_is_step ? k : k + 1) + 1;
}

std::vector<Date> ExposureCalendar::dates_to(Date horizon) const {
  std::vector<Date> dates;
  dates.reserve(count_to(horizon));
  dates.push_back(evaluation_date_);
  if (!(horizon > evaluation_date_)) return dates;
  for (std::int64_t k = 1;; ++k) {
    const std::optional<Date> d = step(k);
    if (!d || !(*d < horizon)) break;
    dates.push_back(*d);
  }
  dates.push_back(horizon);
  return dates;
}

bool ExposureCalendar::is_step(Date date) const {
  if (date == evaluation_date_) return true;
  if (!step_ || date < evaluation_date_) return false;
  const std::optional<Date> d = step(steps_on_or_before(date));
  return d && *d == date;
}

}  // namespace corvane
