#include "instruments/cashflows/notional_schedule.hpp"

#include <cmath>
#include <string>

#include "utils/cv_error.hpp"
#include "utils/json_errors.hpp"

namespace corvane {
namespace {

void require_finite_notional(double notional) {
  if (!std::isfinite(notional)) throw CvError::invalid_value("Notional must be finite, got " + json_float_text(notional));
}

// Growth of one period under the rate's compounding. The simple factor is formed with a
// single rounding so that a zero-coupon period and its annuity agree to the last bit.
double period_compound_factor(double rate, const RateDefinition& definition, double t) {
  if (definition.compounding() == Compounding::Simple) return std::fma(rate, t, 1.0);
  return InterestRate<double>(rate, definition).compound_factor(t);
}

std::vector<double> period_factors(const std::vector<Date>& dates, double rate, const RateDefinition& definition) {
  std::vector<double> factors;
  factors.reserve(dates.size() - 1);
  for (std::size_t k = 1; k < dates.size(); ++k) {
    if (!(dates[k - 1] < dates[k])) {
      throw CvError::invalid_value("Coupon periods must have positive length, got " + dates[k - 1].to_string() +
                                   " to " + dates[k].to_string());
    }
    const double t = definition.day_counter().year_fraction(dates[k - 1], dates[k]);
    factors.push_back(period_compound_factor(rate, definition, t));
  }
  return factors;
}

}  // namespace

std::vector<double> notionals_vector(std::size_t count, PaymentStructure structure, double notional) {
  require_finite_notional(notional);
  if (count > kMaxNotionalPeriods) {
    throw CvError::invalid_value("Notional schedule of " + std::to_string(count) + " periods exceeds the limit of " +
                                 std::to_string(kMaxNotionalPeriods));
  }
  switch (structure) {
    case PaymentStructure::Bullet: return std::vector<double>(count, notional);
    case PaymentStructure::EqualRedemptions: {
      std::vector<double> notionals;
      notionals.reserve(count);
      const double part = notional / static_cast<double>(count);
      // The repaid amount is accumulated part by part, so every period sees the same
      // rounding as the sum of the redemptions paid before it.
      double repaid = 0.0;
      for (std::size_t i = 0; i < count; ++i) {
        notionals.push_back(notional - repaid);
        repaid += part;
      }
      return notionals;
    }
    case PaymentStructure::Zero: return {notional};
    case PaymentStructure::EqualPayments:
    case PaymentStructure::Other: return {};
  }
  return {};
}

template <Scalar T>
std::vector<double> calculate_equal_payment_redemptions(double notional, const std::vector<Date>& dates,
                                                        const InterestRate<T>& rate) {
  require_finite_notional(notional);
  if (dates.size() < 2) return {};
  const std::vector<double> factors = period_factors(dates, value(rate.rate()), rate.rate_definition());

  // Each level payment is discounted over every period before it, not over its own alone:
  // the discount factors multiply along the schedule.
  double annuity = 0.0;
  double discount = 1.0;
  for (double factor : factors) {
    discount /= factor;
    annuity += discount;
  }
  if (!(annuity > 0.0) || !std::isfinite(annuity)) {
    throw CvError::invalid_value("Annuity factor must be positive and finite, got " + json_float_text(annuity));
  }
  const double payment = notional / annuity;

  std::vector<double> redemptions;
  redemptions.reserve(factors.size());
  double outstanding = notional;
  for (std::size_t k = 0; k + 1 < factors.size(); ++k) {
    const double redemption = payment - outstanding * (factors[k] - 1.0);
    redemptions.push_back(redemption);
    outstanding -= redemption;
  }
  // The last payment repays what is left: by construction it equals the level payment up
  // to rounding, and the principal is repaid exactly.
  redemptions.push_back(outstanding);
  return redemptions;
}

std::vector<double> outstanding_notionals(double notional, const std::vector<double>& redemptions) {
  require_finite_notional(notional);
  std::vector<double> outstanding;
  outstanding.reserve(redemptions.size() + 1);
  outstanding.push_back(notional);
  for (double redemption : redemptions) outstanding.push_back(outstanding.back() - redemption);
  return outstanding;
}

template std::vector<double> calculate_equal_payment_redemptions<double>(double, const std::vector<Date>&,
                                                                         const InterestRate<double>&);
template std::vector<double> calculate_equal_payment_redemptions<Dual>(double, const std::vector<Date>&,
                                                                       const InterestRate<Dual>&);

}  // namespace corvane
