// InterestRate: a rate of the number type T (double or Dual) with the definition it is
// quoted under; it turns a year fraction into a growth factor and, through implied_rate,
// a growth factor observed over a span back into a rate.
//
//   InterestRate<double> r(0.05, RateDefinition(DayCounter::Actual365, Compounding::Continuous, Frequency::Annual));
//   double df = r.discount_factor(2.0);   // exp(-0.10)
#pragma once

#include "ad/scalar.hpp"
#include "rate_conventions/compounding.hpp"
#include "rate_conventions/rate_definition.hpp"
#include "time/conventions.hpp"
#include "time/day_counter.hpp"

namespace corvane {

template <Scalar T>
class InterestRate {
 public:
  // The rate must be finite: InvalidValue "Interest rate must be finite, got {rate}".
  InterestRate(T rate, RateDefinition definition);

  // The rate implied by `compound`, the growth observed over a span of year fraction t
  // (already measured by the caller; the day counter is only stored). InvalidValue
  // "Positive compound factor required", "Non-negative time required" (plain numbers
  // only: with T = Dual a factor within 1e-12 of 1 gives the constant 0 at any t <= 0),
  // "Positive time required", and for non-finite inputs "Finite compound factor
  // required, got {}" and "Finite time required, got {}".
  static InterestRate implied_rate(const T& compound, DayCounter day_counter, Compounding compounding,
                                   Frequency frequency, double t);
  // The same under a definition already made (and so already checked), for a caller that
  // asks many rates under one definition: the same checks after it, in the same order.
  static InterestRate implied_rate(const T& compound, const RateDefinition& definition, double t);

  const T& rate() const noexcept { return rate_; }
  const RateDefinition& rate_definition() const noexcept { return definition_; }

  // Growth over t years: 1 + r t, (1 + r/f)^(f t), e^(r t), or a mixed rule, where a span
  // of exactly one period 1/f counts as the first period. Inputs are not checked.
  T compound_factor(double t) const;
  // 1 / compound_factor(t).
  T discount_factor(double t) const;

 private:
  T rate_;
  RateDefinition definition_;
};

extern template class InterestRate<double>;
extern template class InterestRate<Dual>;

}  // namespace corvane
