#include "rates/reclocked_curve.hpp"

#include <cmath>
#include <cstdint>
#include <string>

#include "utils/cv_error.hpp"
#include "utils/internal_fault.hpp"
#include "utils/number_text.hpp"

namespace corvane {
namespace {

// Days per year of an actual day count; 0 for the counts that are not a multiple of days.
double actual_basis(DayCounter day_counter) {
  switch (day_counter.kind()) {
    case DayCounter::Actual360: return 360.0;
    case DayCounter::Actual365: return 365.0;
    case DayCounter::Thirty360:
    case DayCounter::Thirty360US:
    case DayCounter::ActualActual:
    case DayCounter::Business252: return 0.0;
  }
  return 0.0;
}

}  // namespace

template <Scalar T>
ReclockedCurve<T>::ReclockedCurve(const InterestRatesTermStructure<T>& curve, DayCounter clock)
    : curve_(&curve), clock_(clock) {
  if (clock != curve.day_counter() && actual_basis(clock) == 0.0) {
    throw InternalFault("a curve can be re-clocked only onto an actual day count, not " + std::string(clock.name()));
  }
}

template <Scalar T>
Date ReclockedCurve<T>::reference_date() const {
  return curve_->reference_date();
}

template <Scalar T>
DayCounter ReclockedCurve<T>::day_counter() const {
  return clock_;
}

template <Scalar T>
std::optional<std::vector<std::pair<Date, T>>> ReclockedCurve<T>::nodes() const {
  return curve_->nodes();
}

template <Scalar T>
T ReclockedCurve<T>::discount_factor_at_date(Date date) const {
  return curve_->discount_factor(date);
}

template <Scalar T>
double ReclockedCurve<T>::curve_time(double t) const {
  if (const std::optional<double> time = try_curve_time(t)) return *time;
  throw CvError::invalid_value("Curve time " + display_number_text(t) + " lies beyond the dates a curve on " +
                               std::string(curve_->day_counter().name()) + " can measure");
}

template <Scalar T>
std::optional<double> ReclockedCurve<T>::try_curve_time(double t) const {
  const DayCounter own = curve_->day_counter();
  if (own == clock_) return t;
  const double days = t * actual_basis(clock_);
  if (const double basis = actual_basis(own); basis != 0.0) return days / basis;
  if (!std::isfinite(days)) return days;
  // A count that is not a number of days moves unevenly from one day to the next (30/360
  // skips the 31st, a business-day count stands still over weekends): it is read at the
  // whole days on either side and moves linearly between them.
  const double whole = std::floor(days);
  const Date reference = curve_->reference_date();
  const auto earliest = static_cast<double>(Date::min() - reference);
  const auto latest = static_cast<double>(Date::max() - reference) - 1.0;
  if (whole < earliest || whole > latest) return std::nullopt;
  const Date day = reference + static_cast<std::int64_t>(whole);
  const double start = own.year_fraction(reference, day);
  const double next = own.year_fraction(reference, day + 1);
  return start + (days - whole) * (next - start);
}

template <Scalar T>
T ReclockedCurve<T>::discount_factor_at_time(double t) const {
  return curve_->discount_factor_from_time(curve_time(t));
}

template <Scalar T>
std::optional<T> ReclockedCurve<T>::try_discount_factor_at_time(double t) const {
  const std::optional<double> time = try_curve_time(t);
  if (!time) return std::nullopt;
  return curve_->try_discount_factor_from_time(*time);
}

template class ReclockedCurve<double>;
template class ReclockedCurve<Dual>;

}  // namespace corvane
