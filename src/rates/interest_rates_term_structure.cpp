/*
 * Turns dates and times into discount factor reads, and pairs of reads into forward rates. Date
 * queries pass through time_after_reference, which refuses earlier dates and returns no time on
 * the reference date; time queries compare with zero instead. Whatever remains goes to the
 * concrete curve's virtual hook. Forward rates divide two such factors, so a refused read surfaces
 * there too.
 */
#include "rates/interest_rates_term_structure.hpp"

#include <cmath>
#include <type_traits>

#include "rate_conventions/interest_rate.hpp"
#include "utils/cv_error.hpp"

namespace corvane {
namespace {

// A constant, so a query at the reference date records nothing.
template <Scalar T>
T one() {
  if constexpr (std::is_same_v<T, Dual>) {
    return Dual::constant(1.0);
  } else {
    return 1.0;
  }
}

}  // namespace

template <Scalar T>
double InterestRatesTermStructure<T>::time_from_reference(Date date) const {
  return day_counter().year_fraction(reference_date(), date);
}

template <Scalar T>
std::optional<double> InterestRatesTermStructure<T>::time_after_reference(Date date) const {
  const Date reference = reference_date();
  if (date < reference) throw CvError::invalid_value("Date needs to be greater than reference date");
  if (date == reference) return std::nullopt;
  return day_counter().year_fraction(reference, date);
}

template <Scalar T>
T InterestRatesTermStructure<T>::discount_factor_at_date(Date date) const {
  const std::optional<double> t = time_after_reference(date);
  if (!t) return one<T>();
  return discount_factor_at_time(*t);
}

template <Scalar T>
T InterestRatesTermStructure<T>::discount_factor_from_time(double t) const {
  // The comparison is exact: a tiny non-zero time or a NaN still reaches the hook.
  if (t == 0.0) return one<T>();
  return discount_factor_at_time(t);
}

template <Scalar T>
std::optional<T> InterestRatesTermStructure<T>::try_discount_factor_from_time(double t) const {
  if (t == 0.0) return one<T>();
  return try_discount_factor_at_time(t);
}

template <Scalar T>
T InterestRatesTermStructure<T>::forward_rate_between(Date start, Date end, Compounding compounding,
                                                      Frequency frequency) const {
  const T p1 = discount_factor(start);
  const T p2 = discount_factor(end);
  // Growth from start to end: factors 1.0 and 0.97 give about 1.0309.
  const T compound = p1 / p2;
  const DayCounter counter = day_counter();
  const double t = counter.year_fraction(start, end);
  return InterestRate<T>::implied_rate(compound, counter, compounding, frequency, t).rate();
}

template <Scalar T>
T InterestRatesTermStructure<T>::forward_rate_between_times(double t1, double t2) const {
  // A zero-length span has no forward rate; a short one after t1 stands for the
  // instantaneous rate there.
  const bool degenerate = std::fabs(t2 - t1) < 1e-10;
  // The widened span is passed as 1e-6 itself, since subtracting t1 from t1 + 1e-6 would bring in
  // rounding error.
  return simple_forward_rate(t1, degenerate ? t1 + 1e-6 : t2, degenerate ? 1e-6 : t2 - t1);
}

template <Scalar T>
T InterestRatesTermStructure<T>::simple_forward_rate(double t1, double end, double span) const {
  const T p1 = discount_factor_from_time(t1);
  const T p2 = discount_factor_from_time(end);
  // Factors 1.0 and 0.97 over a span of 0.5 give about 0.0619.
  const T rate = (p1 / p2 - 1.0) / span;
  return rate;
}

// The member templates are defined in this source, so another scalar type needs its own
// instantiation here to link.
template class InterestRatesTermStructure<double>;
template class InterestRatesTermStructure<Dual>;

}  // namespace corvane
