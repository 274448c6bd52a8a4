// InterestRatesTermStructure: the yield-curve interface every priced product reads,
// over plain numbers or Dual: discount factors and forward rates by date or by year
// fraction from the curve's reference date, measured with the curve's own day counter.
// The queries are written here once; a concrete curve supplies the hook, its discount
// factor at a time, and changes a query's rule only through the protected hooks below
// (a zero curve reads a date as its time, a view asks the curve it wraps).
//
//   const double df = curve.discount_factor(Date(2026, 6, 30));
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "ad/scalar.hpp"
#include "rate_conventions/compounding.hpp"
#include "time/conventions.hpp"
#include "time/date.hpp"
#include "time/day_counter.hpp"

namespace corvane {

template <Scalar T>
class InterestRatesTermStructure {
 public:
  virtual ~InterestRatesTermStructure() = default;

  virtual Date reference_date() const = 0;
  virtual DayCounter day_counter() const = 0;
  // The curve's (date, discount factor) nodes when it has them.
  virtual std::optional<std::vector<std::pair<Date, T>>> nodes() const = 0;

  // The year fraction from the reference date to `date` under the curve's day counter.
  double time_from_reference(Date date) const;

  // By default 1 at the reference date (a constant, never a tape node), InvalidValue "Date
  // needs to be greater than reference date" before it, otherwise the hook at the date's
  // time (see discount_factor_at_date).
  T discount_factor(Date date) const { return discount_factor_at_date(date); }
  // 1 at t = 0 (a constant); any other time goes to the hook, which refuses the times the
  // curve cannot answer in its own words.
  T discount_factor_from_time(double t) const;
  // The same read for a caller to whom a time the curve cannot answer is an answer, not a
  // failure: none wherever discount_factor_from_time throws, otherwise its number. The
  // tape holds what discount_factor_from_time records, in the refused case too (what it
  // computed before the check that refused).
  std::optional<T> try_discount_factor_from_time(double t) const;
  // By default the rate implied by P(start) / P(end) under `compounding` and `frequency`,
  // its span measured and its rate defined with the curve's day counter.
  T forward_rate(Date start, Date end, Compounding compounding, Frequency frequency) const {
    return forward_rate_between(start, end, compounding, frequency);
  }
  // By default the simple forward rate (P(t1) / P(t2) - 1) / (t2 - t1); a span below 1e-10
  // is widened to 1e-6 after t1, standing for the instantaneous rate there.
  T forward_rate_from_time(double t1, double t2) const { return forward_rate_between_times(t1, t2); }

 protected:
  InterestRatesTermStructure() = default;
  InterestRatesTermStructure(const InterestRatesTermStructure&) = default;
  InterestRatesTermStructure& operator=(const InterestRatesTermStructure&) = default;
  InterestRatesTermStructure(InterestRatesTermStructure&&) = default;
  InterestRatesTermStructure& operator=(InterestRatesTermStructure&&) = default;

  // The hook: the discount factor at year fraction t from the reference date, for any t
  // but 0 (negative and non-finite times included, for the curve to refuse).
  virtual T discount_factor_at_time(double t) const = 0;
  // The hook without the throw, for try_discount_factor_from_time: none where the hook
  // throws, else the hook's number. A curve writes its checks once and both hooks read them.
  virtual std::optional<T> try_discount_factor_at_time(double t) const = 0;

  // The rules of the queries above, each written here once with the meaning the query
  // states; a curve whose rule differs (or a view that asks the curve it wraps) replaces
  // one. The date rule does not go through discount_factor_from_time: a later date at
  // time 0 (the 31st after the 30th under a 30/360 count) is still read from the curve.
  virtual T discount_factor_at_date(Date date) const;
  virtual T forward_rate_between(Date start, Date end, Compounding compounding, Frequency frequency) const;
  virtual T forward_rate_between_times(double t1, double t2) const;

  // The date rule of discount_factor_at_date: InvalidValue "Date needs to be greater than
  // reference date" before the reference date, no time on it (the factor is 1), otherwise
  // the date's time.
  std::optional<double> time_after_reference(Date date) const;

  // (P(t1) / P(end) - 1) / span, the factors read through discount_factor_from_time: the
  // simple forward over [t1, end] once a curve has chosen how to widen a short span.
  T simple_forward_rate(double t1, double end, double span) const;
};

extern template class InterestRatesTermStructure<double>;
extern template class InterestRatesTermStructure<Dual>;

}  // namespace corvane
