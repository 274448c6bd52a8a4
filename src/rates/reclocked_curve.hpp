// ReclockedCurve: a yield curve read on another clock. A time handed to it is a year
// fraction from the curve's reference date under the clock's day counter; it is read on the
// wrapped curve at the same instant, that is at the curve's own year fraction to the same
// day. A model whose time axis is not the day counter its curve quotes on (the Hull-White
// model runs on Actual/365 whatever the curve's convention) reads the curve through one, so
// that a model time and the date it stands for name the same discount factor.
//
//   const ReclockedCurve<Dual> on_model_time(curve, DayCounter::Actual365);
//   const Dual p = on_model_time.discount_factor_from_time(2.0);  // the curve 730 days out
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "rates/interest_rates_term_structure.hpp"

namespace corvane {

template <Scalar T>
class ReclockedCurve final : public InterestRatesTermStructure<T> {
 public:
  // On the curve's own clock the view reads every time as the curve itself would. Any other
  // clock must count actual days (Actual360 or Actual365), so that a time on it is a number
  // of days; anything else is an internal fault. The view refers to `curve` without owning
  // it, so it must not outlive it.
  ReclockedCurve(const InterestRatesTermStructure<T>& curve, DayCounter clock);

  Date reference_date() const override;
  // The clock: what this view measures its times with.
  DayCounter day_counter() const override;
  std::optional<std::vector<std::pair<Date, T>>> nodes() const override;

  // The wrapped curve's year fraction at the instant `t` (on the clock) names. Between two
  // calendar days it moves linearly, which is exact for the actual day counts. A finite time
  // beyond the dates a Date can hold is InvalidValue "Curve time {t} lies beyond the dates
  // a curve on {day counter} can measure"; a NaN or infinite one is passed on for the curve
  // to refuse.
  double curve_time(double t) const;
  // The same time, none where curve_time throws.
  std::optional<double> try_curve_time(double t) const;

 private:
  T discount_factor_at_time(double t) const override;
  std::optional<T> try_discount_factor_at_time(double t) const override;
  // The wrapped curve's own factor: a date needs no clock.
  T discount_factor_at_date(Date date) const override;

  const InterestRatesTermStructure<T>* curve_;
  DayCounter clock_;
};

extern template class ReclockedCurve<double>;
extern template class ReclockedCurve<Dual>;

}  // namespace corvane
