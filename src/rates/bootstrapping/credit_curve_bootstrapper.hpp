// Credit-curve bootstrapping: survival curves stripped from CDS par spreads. Hazard rates
// are piecewise constant between quote maturities; each pillar's rate is solved so that its
// CDS (premium leg minus protection leg) is worth zero on top of the rates already found.
// The built survival curve carries as pillar values its spreads, labelled by the quote
// identifiers, then the inputs of the discount curve it was stripped over under that
// curve's labels, with the sensitivities of every survival probability to each: bumped for
// the spreads, by the implicit-function theorem on the strip for the discount curve's
// factors, chained with that curve's own sensitivities to its inputs.
//
//   auto credit = CreditCurveBootstrapper(configurations).bootstrap(store, Level::Mid, discount_curves);
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "rates/curve_elements.hpp"
#include "math/solvers/solver_traits.hpp"
#include "quotes/level.hpp"
#include "rates/credit_curve_configuration.hpp"
#include "rates/interest_rates_term_structure.hpp"
#include "time/conventions.hpp"
#include "time/date.hpp"
#include "time/day_counter.hpp"
#include "utils/cv_error.hpp"

namespace corvane {

class HazardObjective;
class QuoteSelector;

// The quote level past which a CDS spread is no plausible spread: 100 % a year, a number that
// is most often basis points written where the library reads decimals.
inline constexpr double kImplausibleSpread = 1.0;

// The fixed inputs of one strip: the discount curve of both legs, the sorted pillar
// maturities and the quotes they come from, the recovery, time zero, the premium frequency
// and the day counter of every year fraction.
class StripContext {
 public:
  // The discount curve is borrowed and must outlive the context. Pillar dates are sorted
  // and distinct (the bootstrapper sees to it); a pillar's label, the identifier of its
  // quote, names it where it cannot be solved, so there is one label per pillar.
  StripContext(const InterestRatesTermStructure<double>& discount_curve, std::vector<Date> pillar_dates,
               std::vector<std::string> pillar_labels, double recovery, Date reference_date,
               Frequency premium_frequency, DayCounter day_counter);
  // A temporary curve would be gone before the first strip.
  StripContext(const InterestRatesTermStructure<double>&&, std::vector<Date>, std::vector<std::string>, double, Date,
               Frequency, DayCounter) = delete;

  // One hazard rate per pillar from one spread per pillar. A spread of zero or less takes
  // 1e-12 without solving. Any failure to solve a pillar is Solver "Credit strip failed at
  // pillar {position} ({maturity}): {why}"; a premium-schedule failure passes unchanged.
  // Where no hazard rate in the bracket prices the pillar's CDS at par, {why} says which way
  // its quote misses and in whose words: "no hazard rate up to 20 a year prices {label} at
  // its quote of 90, beyond any plausible spread: spreads are decimals, so 90 bp is 0.009"
  // for a spread from kImplausibleSpread on, "no hazard rate up to 20 a year prices {label}
  // at its quote of {spread} with recovery {recovery} (spreads are decimals: 1 bp is
  // 0.0001)" below it, and "no hazard rate from 0 up prices {label} at its quote of
  // {spread}: the pillars before it already price more protection than it pays for, which
  // would take a negative hazard rate after {date} (spreads are decimals: 1 bp is 0.0001)"
  // for a spread too far below the earlier ones; otherwise the solver's own error.
  std::vector<double> strip(std::span<const double> spreads) const;
  // The same, keeping the first `first_pillar` rates of `hazard_rates` and solving the rest:
  // a bumped spread moves only its own pillar and the later ones.
  std::vector<double> strip_from(std::span<const double> spreads, std::span<const double> hazard_rates,
                                 std::size_t first_pillar) const;
  // S(T_k) = exp(-H(T_k)) for every pillar k.
  std::vector<double> survivals_at_pillars(std::span<const double> hazard_rates) const;

  const InterestRatesTermStructure<double>& discount_curve() const { return *discount_curve_; }
  const std::vector<Date>& pillar_dates() const { return pillar_dates_; }
  // Year fractions from the reference date to each pillar date.
  const std::vector<double>& pillar_times() const { return pillar_times_; }
  double recovery() const { return recovery_; }
  Date reference_date() const { return reference_date_; }
  Frequency premium_frequency() const { return premium_frequency_; }
  DayCounter day_counter() const { return day_counter_; }

 private:
  double solve_pillar(std::size_t pillar, double spread, std::span<const double> found_hazard_rates) const;
  // Why a pillar has no hazard rate, where the objective has one sign over the whole bracket.
  std::string no_hazard_rate(std::size_t pillar, double spread, const HazardObjective& objective,
                             const CvError& solver_error) const;

  const InterestRatesTermStructure<double>* discount_curve_;
  std::vector<Date> pillar_dates_;
  std::vector<std::string> pillar_labels_;
  std::vector<double> pillar_times_;
  double recovery_;
  Date reference_date_;
  Frequency premium_frequency_;
  DayCounter day_counter_;
};

// The value of one pillar's CDS per unit notional as a function of that pillar's hazard
// rate h: premium leg minus protection leg over the premium periods (d_(i-1), d_i], with
// survival from the rates already found up to the last found pillar and h beyond it.
class HazardObjective final : public ContFunc<double> {
 public:
  // The periods' accruals, discount factors and known cumulative hazards are worked out
  // here, once per solve; a discount-curve failure is thrown from here.
  HazardObjective(const StripContext& context, std::span<const double> found_hazard_rates,
                  const std::vector<Date>& schedule_dates, double spread);

  double call(double hazard_rate) const override;

 private:
  // One premium period ending after the reference date. Cumulative hazard at its end is
  // known_hazard + h * exposed_time.
  struct PremiumPeriod {
    double accrual;
    double discount_factor;
    double known_hazard;
    double exposed_time;
  };
  std::vector<PremiumPeriod> periods_;
  double spread_;
  double loss_given_default_;
};

class CreditCurveBootstrapper {
 public:
  // In the order the context was given them. One curve is built per index: a configuration
  // listed again unchanged is taken once, and two different ones of one index are refused:
  // InvalidValue "duplicate CreditCurveConfiguration for 'CREDIT:ACME', differing in
  // `recovery`; give each curve one configuration".
  explicit CreditCurveBootstrapper(std::vector<CreditCurveConfiguration> configurations);

  // One credit curve per configuration, discounted on the configured discount curve; the
  // first failure ends the whole run and no curve is returned.
  std::unordered_map<MarketIndex, CreditCurveElement> bootstrap(
      const QuoteSelector& quotes, Level level,
      const std::unordered_map<MarketIndex, DiscountCurveElement>& discount_curves) const;

  // Errors, in the order checked: the configuration's own (CreditCurveConfiguration::validate:
  // a discount index of another currency, a recovery outside [0, 1)); NotFound "Discount
  // curve {discount index} required by credit curve {index}"; the plain copy's errors;
  // InvalidValue "Credit curve {} has no quotes", "Credit curve {} needs a periodic premium
  // frequency, got {}"; per quote NotFound "CDS quote {}", InvalidValue "CDS quote {} has no
  // tenor", a quote of another currency than the curve's ("CreditCurveConfiguration
  // CREDIT:ACME quote Cds_ACME_USD_1Y is a USD quote, but currency is EUR, and corvane makes
  // no quanto adjustment to strip a EUR credit curve from USD quotes; write EUR quotes
  // (Cds_ACME_EUR_1Y), or currency USD"), the level's error, InvalidValue "CDS quote {}
  // spread must be finite, got {}"; InvalidValue "Credit curve {} has duplicate pillar
  // maturities"; then the strip's errors, in "stripping credit curve {index}", and the
  // survival curve's; Solver "Credit strip at pillar {position} ({maturity}) does not move
  // with its hazard rate" or "Sensitivity of survival pillar {k} to '{label}' is not finite"
  // when the discount sensitivities cannot be had.
  static CreditCurveElement bootstrap_single(const CreditCurveConfiguration& configuration,
                                             const QuoteSelector& quotes, Level level,
                                             const std::unordered_map<MarketIndex, DiscountCurveElement>& discount_curves);

  const std::vector<CreditCurveConfiguration>& configurations() const { return configurations_; }

 private:
  std::vector<CreditCurveConfiguration> configurations_;
};

}  // namespace corvane
