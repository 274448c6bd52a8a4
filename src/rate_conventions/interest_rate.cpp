/*
 * Turns a rate into a growth or discount factor over a time t, and recovers the rate implied by a
 * growth factor. Both directions choose a formula from the definition's compounding rule and
 * frequency, with t in years. The formulas are templates, so the same code serves plain doubles
 * and the AD type Dual.
 */
#include "rate_conventions/interest_rate.hpp"

#include <cmath>
#include <concepts>
#include <string>

#include "utils/cv_error.hpp"
#include "utils/number_text.hpp"

namespace corvane {
namespace {

double frequency_value(const RateDefinition& definition) {
  return static_cast<double>(periods_per_year(definition.frequency()));
}

// True when t lies within the first compounding period (t = 1/f included).
bool within_first_period(double t, double f) { return t <= 1.0 / f; }

template <Scalar T>
T simple_factor(const T& r, double t) {
  return T(1.0 + r * t);
}

template <Scalar T>
T compounded_factor(const T& r, double f, double t) {
  using std::pow;
  // The yearly rate is split over f periods and grown for f * t of them: 4% with f = 2 over one
  // year gives 1.02^2 = 1.0404.
  const T base = 1.0 + r / f;
  return T(pow(base, f * t));
}

template <Scalar T>
T continuous_factor(const T& r, double t) {
  using std::exp;
  return T(exp(r * t));
}

// Inverts simple_factor: a factor of 1.02 over half a year gives 0.02 / 0.5 = 4%. The division
// needs a non-zero t, which implied_rate ensures before calling.
template <Scalar T>
T simple_rate(const T& c, double t) {
  return T((c - 1.0) / t);
}

// (c^(1/(f t)) - 1) f, with the power taken as exp(ln c / (f t)).
template <Scalar T>
T compounded_rate(const T& c, double f, double t) {
  using std::exp;
  using std::log;
  // Continues the example of compounded_factor backwards: ln(1.0404) / 2 is ln(1.02), so the next
  // line yields 0.02 * 2 = 4%.
  const T log_growth = log(c) / (f * t);
  return T((exp(log_growth) - 1.0) * f);
}

template <Scalar T>
T continuous_rate(const T& c, double t) {
  using std::log;
  return T(log(c) / t);
}

// The branches must mirror those of compound_factor, including the switch at the first period's
// end; otherwise an implied rate would not reproduce the factor it came from. With f = 4,
// SimpleThenCompounded is simple up to and including t = 0.25 and compounded beyond.
template <Scalar T>
T rate_from_factor(const T& c, Compounding compounding, double f, double t) {
  switch (compounding) {
    case Compounding::Simple: return simple_rate(c, t);
    case Compounding::Compounded: return compounded_rate(c, f, t);
    case Compounding::Continuous: return continuous_rate(c, t);
    case Compounding::SimpleThenCompounded:
      return within_first_period(t, f) ? simple_rate(c, t) : compounded_rate(c, f, t);
    case Compounding::CompoundedThenSimple:
      return within_first_period(t, f) ? compounded_rate(c, f, t) : simple_rate(c, t);
  }
  return simple_rate(c, t);
}

}  // namespace

template <Scalar T>
InterestRate<T>::InterestRate(T rate, RateDefinition definition) : rate_(std::move(rate)), definition_(definition) {
  // implied_rate builds its results through this constructor too, so a rate that overflows to
  // infinity, as over a tiny t, is rejected here.
  if (!std::isfinite(value(rate_))) {
    throw CvError::invalid_value("Interest rate must be finite, got " + display_number_text(value(rate_)));
  }
}

template <Scalar T>
InterestRate<T> InterestRate<T>::implied_rate(const T& compound, DayCounter day_counter, Compounding compounding,
                                              Frequency frequency, double t) {
  return implied_rate(compound, RateDefinition(day_counter, compounding, frequency), t);
}

template <Scalar T>
InterestRate<T> InterestRate<T>::implied_rate(const T& compound, const RateDefinition& definition, double t) {
  const double c = value(compound);
  // A NaN passes this comparison and is caught by the finiteness test that follows.
  if (c <= 0.0) throw CvError::invalid_value("Positive compound factor required");
  if (!std::isfinite(c)) throw CvError::invalid_value("Finite compound factor required, got " + display_number_text(c));
  if (!std::isfinite(t)) throw CvError::invalid_value("Finite time required, got " + display_number_text(t));
  // The tolerance absorbs rounding in a factor meant to be 1. For doubles, such a factor returns
  // exactly zero instead of a tiny residue divided by t.
  const bool unit_factor = std::fabs(c - 1.0) < 1e-12;
  if constexpr (std::same_as<T, double>) {
    // A factor of 1 is a zero rate over any span, even an empty one.
    if (unit_factor) {
      if (t < 0.0) throw CvError::invalid_value("Non-negative time required");
      return InterestRate(0.0, definition);
    }
    if (t <= 0.0) throw CvError::invalid_value("Positive time required");
  } else {
    // Over AD numbers a positive span always goes through the formula, so the rate keeps
    // its derivative with respect to the factor even at a factor of 1.
    if (t <= 0.0) {
      if (unit_factor) return InterestRate(Dual(), definition);
      throw CvError::invalid_value("Positive time required");
    }
  }
  // Here t is finite and positive and the factor is finite and positive, as the logarithms and
  // divisions by t require.
  return InterestRate(rate_from_factor(compound, definition.compounding(), frequency_value(definition), t), definition);
}

template <Scalar T>
T InterestRate<T>::compound_factor(double t) const {
  const double f = frequency_value(definition_);
  switch (definition_.compounding()) {
    case Compounding::Simple: return simple_factor(rate_, t);
    case Compounding::Compounded: return compounded_factor(rate_, f, t);
    case Compounding::Continuous: return continuous_factor(rate_, t);
    case Compounding::SimpleThenCompounded:
      return within_first_period(t, f) ? simple_factor(rate_, t) : compounded_factor(rate_, f, t);
    case Compounding::CompoundedThenSimple:
      return within_first_period(t, f) ? compounded_factor(rate_, f, t) : simple_factor(rate_, t);
  }
  return simple_factor(rate_, t);
}

template <Scalar T>
T InterestRate<T>::discount_factor(double t) const {
  const T factor = compound_factor(t);
  return T(1.0 / factor);
}

// The member templates are defined in this source file, so these two lines generate the code other
// sources link to; a further scalar type needs its own line.
template class InterestRate<double>;
template class InterestRate<Dual>;

}  // namespace corvane
