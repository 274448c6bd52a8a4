/*
 * Discounts a bond's cash flows at one flat yield and inverts that price for a target value.
 * Payment dates are first turned into year fractions, then price_at picks a discount rule for each
 * cash flow and sums value and slope in one pass. The one-off price measures the times on every
 * call, while the solve measures them once and reuses them for each trial yield.
 */
#include "pricers/fixedincome/bond_yield.hpp"

#include <cmath>
#include <vector>

#include "math/solvers/widening_root.hpp"
#include "utils/cv_error.hpp"

namespace corvane {
namespace {

// The cash flows with their year fractions, measured once for a whole solve.
struct TimedCashflows {
  std::vector<double> amounts;
  std::vector<double> times;
};

TimedCashflows timed(std::span<const ResolvedCashflow<double>> cashflows, Date settlement, DayCounter day_counter) {
  TimedCashflows out;
  out.amounts.reserve(cashflows.size());
  out.times.reserve(cashflows.size());
  for (const auto& cashflow : cashflows) {
    out.amounts.push_back(cashflow.amount);
    out.times.push_back(day_counter.year_fraction(settlement, cashflow.payment_date));
  }
  return out;
}

// The discount factor over t and its derivative by the yield, for one compounding rule.
struct Discount {
  double factor;
  double derivative;
};

Discount simple_discount(double yield, double t) {
  const double n = 1.0 + yield * t;
  // Negated so that a NaN factor is rejected too. At a yield of 0.05 and t = 0.5, n is 1.025, the
  // factor 0.97561 and the derivative -0.47591.
  if (!(n > 0.0)) throw CvError::invalid_value("Yield produces a non-positive compound factor");
  return {1.0 / n, -t / (n * n)};
}

// b^(-f t), computed as exp(-f t ln b) with ln b taken once per yield.
Discount compounded_discount(double base, double log_base, double f, double t) {
  const double factor = std::exp(-f * t * log_base);
  // The derivative of b^(-f t) by the yield is -f t b^(-f t - 1) times db/dy = 1/f, so f cancels.
  // With a yield of 0.04, f = 2 and t = 1, the base is 1.02, the factor 0.96117 and the derivative
  // -0.94232.
  return {factor, -t * factor / base};
}

YieldPrice price_at(const TimedCashflows& flows, const RateDefinition& definition, double yield) {
  const Compounding compounding = definition.compounding();
  const double f = periods_per_year(definition.frequency());
  const bool needs_base = compounding == Compounding::Compounded || compounding == Compounding::SimpleThenCompounded ||
                          compounding == Compounding::CompoundedThenSimple;
  // The simple and continuous rules never read the base, so they skip the division by f.
  const double base = needs_base ? 1.0 + yield / f : 1.0;
  const double log_base = needs_base ? std::log(base) : 0.0;
  const auto compounded = [&](double t) {
    // Checked only when a cash flow is compounded, so a yield outside this domain still prices
    // flows that all fall under the simple rule. It also stops the logarithm of a non-positive
    // base from being used.
    if (!(base > 0.0)) throw CvError::invalid_value("Yield is outside the compounded-rate domain");
    return compounded_discount(base, log_base, f, t);
  };
  double price = 0.0;
  double derivative = 0.0;
  for (std::size_t i = 0; i < flows.amounts.size(); ++i) {
    const double t = flows.times[i];
    Discount d{};
    switch (compounding) {
      case Compounding::Simple:
        d = simple_discount(yield, t);
        break;
      case Compounding::Compounded:
        d = compounded(t);
        break;
      case Compounding::Continuous: {
        const double factor = std::exp(-yield * t);
        d = {factor, -t * factor};
        break;
      }
      case Compounding::SimpleThenCompounded:
        // The rule covers the whole of t and is not split at the first period: with f = 2, t = 0.5
        // is simple and t = 0.75 is compounded over all 0.75. At t = 1/f both rules give 1 / (1 +
        // yield / f), so the price does not jump there.
        d = t <= 1.0 / f ? simple_discount(yield, t) : compounded(t);
        break;
      case Compounding::CompoundedThenSimple:
        d = t <= 1.0 / f ? compounded(t) : simple_discount(yield, t);
        break;
    }
    price = std::fma(flows.amounts[i], d.factor, price);
    derivative = std::fma(flows.amounts[i], d.derivative, derivative);
  }
  return {price, derivative};
}

}  // namespace

YieldPrice yield_price_and_derivative(std::span<const ResolvedCashflow<double>> cashflows, Date settlement,
                                      const RateDefinition& definition, double yield) {
  return price_at(timed(cashflows, settlement, definition.day_counter()), definition, yield);
}

double solve_yield(std::span<const ResolvedCashflow<double>> cashflows, Date settlement,
                   const RateDefinition& definition, double target) {
  const TimedCashflows flows = timed(cashflows, settlement, definition.day_counter());
  const Compounding compounding = definition.compounding();
  // Keeps the compounded base positive at the lowest trial: with f = 2 the floor is -1.999998 and
  // the base there 1e-6.
  const double floor = (compounding == Compounding::Simple || compounding == Compounding::Continuous)
                           ? -10.0
                           : -0.999999 * periods_per_year(definition.frequency());
  // With positive amounts and times the price falls as the yield rises, so the difference changes
  // sign once.
  return widening_root([&](double yield) { return price_at(flows, definition, yield).price - target; },
                       {std::fmax(floor, -0.05), 0.1, floor}, "bond root");
}

}  // namespace corvane
