#include "rates/bootstrapping/credit_curve_bootstrapper.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "indices/index_currency.hpp"
#include "indices/one_configuration_per_index.hpp"
#include "rates/plain_curve.hpp"
#include "utils/number_text.hpp"
#include "math/solvers/bisection.hpp"
#include "quotes/quote_store.hpp"
#include "rates/discount_term_structure.hpp"
#include "time/schedule.hpp"
#include "utils/cv_error.hpp"
#include "utils/internal_fault.hpp"

namespace corvane {
namespace {

// A pillar quoted at zero (or below) has no default risk to price; a tiny positive rate
// keeps the survival curve strictly decreasing and the later pillars solvable on top.
constexpr double kMinHazardRate = 1e-12;
// Hazard rates above 20 per year mean default within weeks: no quoted CDS needs more.
constexpr double kMaxHazardRate = 20.0;
// In value per unit notional, near the rounding of the objective itself: the sensitivities
// difference two strips a bump apart, so whatever a strip leaves unsolved is divided by
// the bump. At 1e-12 that noise reached 1e-5 of a spread delta; a few more halvings
// bring it below 1e-8.
constexpr double kObjectiveTolerance = 1e-15;
constexpr std::int64_t kMaxHalvings = 200;
// Central-difference bump of a spread for the sensitivities: 0.01 bp, small against any
// quoted spread and far above the strip's accuracy.
constexpr double kSpreadBump = 1e-6;

// Cumulative hazard at time t from the rates found for the first pillars, each holding on
// (T_(k-1), T_k]; what lies beyond the last found pillar is left to the caller.
double known_cumulative_hazard(std::span<const double> hazard_rates, std::span<const double> pillar_times,
                               double t) {
  double cumulative = 0.0;
  double previous_time = 0.0;
  for (std::size_t k = 0; k < hazard_rates.size(); ++k) {
    const double span = std::clamp(t - previous_time, 0.0, pillar_times[k] - previous_time);
    cumulative += hazard_rates[k] * span;
    previous_time = pillar_times[k];
  }
  return cumulative;
}

// Only a frequency with a regular period gives a CDS premium schedule: OtherFrequency has
// no period at all, and Once or NoFrequency would pay every premium at maturity, which no
// quoted CDS does and which would silently misprice the premium leg.
bool has_premium_period(Frequency frequency) {
  return frequency != Frequency::OtherFrequency && frequency != Frequency::Once &&
         frequency != Frequency::NoFrequency;
}

}  // namespace

StripContext::StripContext(const InterestRatesTermStructure<double>& discount_curve, std::vector<Date> pillar_dates,
                           std::vector<std::string> pillar_labels, double recovery, Date reference_date,
                           Frequency premium_frequency, DayCounter day_counter)
    : discount_curve_(&discount_curve),
      pillar_dates_(std::move(pillar_dates)),
      pillar_labels_(std::move(pillar_labels)),
      recovery_(recovery),
      reference_date_(reference_date),
      premium_frequency_(premium_frequency),
      day_counter_(day_counter) {
  if (pillar_labels_.size() != pillar_dates_.size()) {
    throw InternalFault("a credit strip with " + std::to_string(pillar_labels_.size()) + " labels for " +
                        std::to_string(pillar_dates_.size()) + " pillars");
  }
  pillar_times_.reserve(pillar_dates_.size());
  for (const Date date : pillar_dates_) pillar_times_.push_back(day_counter_.year_fraction(reference_date_, date));
}

std::vector<double> StripContext::strip(std::span<const double> spreads) const { return strip_from(spreads, {}, 0); }

std::vector<double> StripContext::strip_from(std::span<const double> spreads, std::span<const double> hazard_rates,
                                             std::size_t first_pillar) const {
  if (spreads.size() != pillar_dates_.size() || first_pillar > hazard_rates.size() || first_pillar > spreads.size()) {
    throw CvError::invalid_value("Credit strip needs one spread per pillar: " + std::to_string(spreads.size()) +
                                 " spreads for " + std::to_string(pillar_dates_.size()) + " pillars");
  }
  std::vector<double> found(hazard_rates.begin(), hazard_rates.begin() + static_cast<std::ptrdiff_t>(first_pillar));
  found.reserve(spreads.size());
  for (std::size_t k = first_pillar; k < spreads.size(); ++k) found.push_back(solve_pillar(k, spreads[k], found));
  return found;
}

double StripContext::solve_pillar(std::size_t pillar, double spread, std::span<const double> found_hazard_rates) const {
  if (spread <= 0.0) return kMinHazardRate;
  const Schedule schedule =
      MakeSchedule(reference_date_, pillar_dates_[pillar]).with_frequency(premium_frequency_).build();
  std::optional<HazardObjective> objective;
  try {
    objective.emplace(*this, found_hazard_rates, schedule.dates(), spread);
    const auto result = Bisection(kMinHazardRate, kMaxHazardRate, kObjectiveTolerance, kMaxHalvings).solve(*objective);
    if (!std::isfinite(result.solution) || !std::isfinite(result.residual)) {
      throw CvError::solver("Bisection ended on a non-finite hazard rate " + number_text(result.solution));
    }
    return result.solution;
  } catch (const CvError& e) {
    throw CvError::solver("Credit strip failed at pillar " + std::to_string(pillar) + " (" +
                          pillar_dates_[pillar].to_string() + "): " +
                          (objective ? no_hazard_rate(pillar, spread, *objective, e) : e.text()));
  }
}

std::string StripContext::no_hazard_rate(std::size_t pillar, double spread, const HazardObjective& objective,
                                         const CvError& solver_error) const {
  const double at_least = objective.call(kMinHazardRate);
  const double at_most = objective.call(kMaxHazardRate);
  const std::string quoted = pillar_labels_[pillar] + " at its quote of " + plain_number_text(spread);
  // The CDS is worth premium less protection: still positive at the highest rate, its
  // spread is more than any default rate pays for; already negative at the lowest, the
  // earlier pillars' defaults alone cost more than its premium.
  if (at_most > 0.0) {
    const std::string lead = "no hazard rate up to " + number_text(kMaxHazardRate) + " a year prices " + quoted;
    if (!(spread < kImplausibleSpread)) {
      return lead + ", beyond any plausible spread: spreads are decimals, so " + plain_number_text(spread) +
             " bp is " + rounded_number_text(spread / 1e4, 6);
    }
    return lead + " with recovery " + display_number_text(recovery_) + " (spreads are decimals: 1 bp is 0.0001)";
  }
  if (at_least < 0.0 && pillar > 0) {
    return "no hazard rate from 0 up prices " + quoted + ": the pillars before it already price more protection " +
           "than it pays for, which would take a negative hazard rate after " +
           pillar_dates_[pillar - 1].to_string() +
           " (spreads are decimals: 1 bp is 0.0001)";
  }
  return solver_error.text();
}

std::vector<double> StripContext::survivals_at_pillars(std::span<const double> hazard_rates) const {
  const std::size_t found = std::min(hazard_rates.size(), pillar_times_.size());
  const std::span<const double> times(pillar_times_.data(), found);
  const double last_time = found == 0 ? 0.0 : times[found - 1];
  const double last_rate = found == 0 ? 0.0 : hazard_rates[found - 1];
  std::vector<double> survivals;
  survivals.reserve(pillar_times_.size());
  for (const double t : pillar_times_) {
    const double cumulative =
        known_cumulative_hazard(hazard_rates.first(found), times, t) + last_rate * std::max(t - last_time, 0.0);
    survivals.push_back(std::exp(-cumulative));
  }
  return survivals;
}

HazardObjective::HazardObjective(const StripContext& context, std::span<const double> found_hazard_rates,
                                 const std::vector<Date>& schedule_dates, double spread)
    : spread_(spread), loss_given_default_(1.0 - context.recovery()) {
  const std::span<const double> found_times(context.pillar_times().data(), found_hazard_rates.size());
  const double last_found_time = found_times.empty() ? 0.0 : found_times.back();
  const DayCounter day_counter = context.day_counter();
  const Date reference = context.reference_date();
  periods_.reserve(schedule_dates.size());
  for (std::size_t i = 1; i < schedule_dates.size(); ++i) {
    const Date end = schedule_dates[i];
    if (end <= reference) continue;
    const double t = day_counter.year_fraction(reference, end);
    periods_.push_back({day_counter.year_fraction(schedule_dates[i - 1], end),
                        context.discount_curve().discount_factor(end),
                        known_cumulative_hazard(found_hazard_rates, found_times, t), std::max(t - last_found_time, 0.0)});
  }
}

double HazardObjective::call(double hazard_rate) const {
  double premium = 0.0;
  double protection = 0.0;
  double previous_survival = 1.0;
  for (const PremiumPeriod& period : periods_) {
    const double survival = std::exp(-(period.known_hazard + hazard_rate * period.exposed_time));
    premium += period.accrual * spread_ * period.discount_factor * (previous_survival + survival) / 2.0;
    protection += loss_given_default_ * period.discount_factor * (previous_survival - survival);
    previous_survival = survival;
  }
  return premium - protection;
}

CreditCurveBootstrapper::CreditCurveBootstrapper(std::vector<CreditCurveConfiguration> configurations)
    : configurations_(one_configuration_per_index(std::move(configurations), "CreditCurveConfiguration", "curve")) {}

std::unordered_map<MarketIndex, CreditCurveElement> CreditCurveBootstrapper::bootstrap(
    const QuoteSelector& quotes, Level level,
    const std::unordered_map<MarketIndex, DiscountCurveElement>& discount_curves) const {
  std::unordered_map<MarketIndex, CreditCurveElement> curves;
  for (const CreditCurveConfiguration& configuration : configurations_) {
    curves.emplace(configuration.market_index, bootstrap_single(configuration, quotes, level, discount_curves));
  }
  return curves;
}

namespace {

// One CDS quote as a curve pillar: its maturity, its running spread (a decimal rate per
// year, used as quoted) and the quote identifier that labels it.
struct CreditPillar {
  Date maturity;
  double spread;
  std::string label;
};

// The identifier with its currency segment in `currency` (Cds_ACME_EUR_1Y for
// Cds_ACME_USD_1Y), or empty where the identifier has no such segment.
std::string in_currency(const QuoteDetails& details, Currency currency) {
  const std::string& identifier = details.identifier;
  const std::string held = "_" + currency_code(*details.currency) + "_";
  const std::size_t at = identifier.find(held);
  if (at == std::string::npos) return {};
  return identifier.substr(0, at) + "_" + currency_code(currency) + "_" + identifier.substr(at + held.size());
}

// A CDS quote prices protection paid in its own currency, discounted on that currency's
// curves: a curve of another currency stripped from it would be a quanto curve, which
// corvane does not make.
void require_quote_of_curve_currency(const CreditCurveConfiguration& configuration, const QuoteDetails& details) {
  if (!details.currency || *details.currency == configuration.currency) return;
  const std::string wanted = currency_code(configuration.currency);
  const std::string held = currency_code(*details.currency);
  const std::string example = in_currency(details, configuration.currency);
  throw other_currency_refusal(
      {"CreditCurveConfiguration " + configuration.market_index.to_string() + " quote " + details.identifier,
       "a " + held + " quote", "currency", configuration.currency,
       no_quanto_adjustment_to("strip a " + wanted + " credit curve from " + held + " quotes"),
       wanted + " quotes" + (example.empty() ? std::string() : " (" + example + ")") + ", or currency " + held});
}

std::vector<CreditPillar> read_pillars(const CreditCurveConfiguration& configuration, const QuoteSelector& quotes,
                                       Level level) {
  std::vector<CreditPillar> pillars;
  pillars.reserve(configuration.quotes.size());
  for (const std::string& identifier : configuration.quotes) {
    const std::optional<Quote> quote = quotes.select(identifier);
    if (!quote) throw CvError::not_found("CDS quote " + identifier);
    if (!quote->details.tenor) throw CvError::invalid_value("CDS quote " + identifier + " has no tenor");
    require_quote_of_curve_currency(configuration, quote->details);
    const double spread = quote->levels.value(level);
    if (!std::isfinite(spread)) {
      throw CvError::invalid_value("CDS quote " + identifier + " spread must be finite, got " + number_text(spread));
    }
    pillars.push_back({quotes.reference_date() + *quote->details.tenor, spread, identifier});
  }
  std::stable_sort(pillars.begin(), pillars.end(),
                   [](const CreditPillar& a, const CreditPillar& b) { return a.maturity < b.maturity; });
  return pillars;
}

// d S_k / d spread_j by central differences, row k for pillar k: a forward difference
// leaves an error of the order of the bump over the spread (some 1e-4 relative on a
// spread of 40bp), where the central one's is far below the strip's own noise. A bump
// moves only its own pillar's rate and the later ones, so the earlier rates are kept
// rather than solved again, and the rows above the diagonal are exactly zero.
std::vector<std::vector<double>> survival_sensitivities(const StripContext& context, std::span<const double> spreads,
                                                        std::span<const double> hazard_rates) {
  const std::size_t n = spreads.size();
  std::vector<std::vector<double>> jacobian(n, std::vector<double>(n, 0.0));
  std::vector<double> bumped(spreads.begin(), spreads.end());
  for (std::size_t j = 0; j < n; ++j) {
    bumped[j] = spreads[j] + kSpreadBump;
    const std::vector<double> up = context.survivals_at_pillars(context.strip_from(bumped, hazard_rates, j));
    bumped[j] = spreads[j] - kSpreadBump;
    const std::vector<double> down = context.survivals_at_pillars(context.strip_from(bumped, hazard_rates, j));
    bumped[j] = spreads[j];
    for (std::size_t k = j; k < n; ++k) jacobian[k][j] = (up[k] - down[k]) / (2.0 * kSpreadBump);
  }
  return jacobian;
}

// The inputs of the strip's discount curve, as a survival curve stripped over it carries
// them after its own spreads: the values its discount factors move with (its quotes, then
// those of the curves it depends on, or its factors themselves when they are its inputs),
// their labels, and d(factor at node l + 1) / d(input c), row l.
struct DiscountInputs {
  std::vector<double> values;
  std::vector<std::string> labels;
  std::vector<std::vector<double>> factor_sensitivities;
};

// None when the curve reports no inputs (no labels), or when its inputs move none of its
// factors: the survival curve then has nothing of the discount curve to answer to.
std::optional<DiscountInputs> discount_inputs(const ADCurveElement& element) {
  const std::vector<std::string>* labels = element.pillar_label_list();
  const auto* curve = dynamic_cast<const DiscountTermStructure<Dual>*>(&element);
  if (labels == nullptr || curve == nullptr) return std::nullopt;
  DiscountInputs inputs;
  inputs.labels = *labels;
  if (const auto* matrix = curve->ift_sensitivities()) {
    for (const Dual& q : *curve->pillar_values()) inputs.values.push_back(q.value());
    inputs.factor_sensitivities = *matrix;
    return inputs;
  }
  if (curve->pillar_values()) return std::nullopt;
  // The factors are the inputs, the first (1 at the reference date) included.
  const std::vector<Dual>& factors = curve->discount_factors();
  for (const Dual& df : factors) inputs.values.push_back(df.value());
  inputs.factor_sensitivities.assign(factors.size() - 1, std::vector<double>(factors.size(), 0.0));
  for (std::size_t l = 0; l + 1 < factors.size(); ++l) inputs.factor_sensitivities[l][l + 1] = 1.0;
  return inputs;
}

// How a log-linear discount factor at time t moves with the factors at its segment's two
// nodes: ln P(t) = (1 - u) ln P_a + u ln P_b with u = (t - t_a) / (t_b - t_a), beyond the
// last node too.
struct FactorSlopes {
  std::size_t a;
  double slope_a;
  double slope_b;
};

FactorSlopes log_linear_slopes(const DiscountTermStructure<double>& curve, double t, double factor) {
  const std::vector<double>& times = curve.pillar_times();
  const std::vector<double>& factors = curve.discount_factors();
  const auto above = std::upper_bound(times.begin(), times.end(), t);
  const std::size_t index = static_cast<std::size_t>(above - times.begin());
  const std::size_t a = std::min(index == 0 ? 0 : index - 1, times.size() - 2);
  const double u = (t - times[a]) / (times[a + 1] - times[a]);
  return {a, factor * (1.0 - u) / factors[a], factor * u / factors[a + 1]};
}

// d S_k / d P_l for every pillar k and every node l after the first of the strip's
// discount curve, by the implicit-function theorem on the strip: pillar k's CDS value
// R_k(h_0..h_k, P) stays zero, so dh_k/dP = -(dR_k/dP + sum_(j<k) dR_k/dh_j dh_j/dP) /
// dR_k/dh_k, all partials exact. A pillar quoted at zero or below keeps its fixed rate.
std::vector<std::vector<double>> survival_discount_sensitivities(const StripContext& context,
                                                                 const DiscountTermStructure<double>& discount,
                                                                 std::span<const double> spreads,
                                                                 std::span<const double> hazard_rates) {
  const std::size_t n = spreads.size();
  const std::size_t m = discount.pillar_times().size() - 1;
  const std::vector<double>& pillar_times = context.pillar_times();
  const DayCounter day_counter = context.day_counter();
  const Date reference = context.reference_date();
  const double loss_given_default = 1.0 - context.recovery();
  std::vector<std::vector<double>> hazard_slopes(n, std::vector<double>(m, 0.0));
  std::vector<double> by_factor(m + 1);
  std::vector<double> by_hazard;
  std::vector<double> in_span;
  std::vector<double> previous_in_span;
  for (std::size_t k = 0; k < n; ++k) {
    if (spreads[k] <= 0.0) continue;
    const double spread = spreads[k];
    const Schedule schedule =
        MakeSchedule(reference, context.pillar_dates()[k]).with_frequency(context.premium_frequency()).build();
    const std::vector<Date>& dates = schedule.dates();
    std::fill(by_factor.begin(), by_factor.end(), 0.0);
    by_hazard.assign(k + 1, 0.0);
    previous_in_span.assign(k + 1, 0.0);
    in_span.assign(k + 1, 0.0);
    double previous_survival = 1.0;
    for (std::size_t i = 1; i < dates.size(); ++i) {
      const Date end = dates[i];
      if (end <= reference) continue;
      const double t = day_counter.year_fraction(reference, end);
      const double accrual = day_counter.year_fraction(dates[i - 1], end);
      // dH(t)/dh_j: the time t spends in pillar j's span, the last one open to the right.
      double previous_time = 0.0;
      double cumulative = 0.0;
      for (std::size_t j = 0; j <= k; ++j) {
        const double span = j < k ? std::clamp(t - previous_time, 0.0, pillar_times[j] - previous_time)
                                  : std::max(t - previous_time, 0.0);
        in_span[j] = span;
        cumulative += hazard_rates[j] * span;
        previous_time = pillar_times[j];
      }
      const double survival = std::exp(-cumulative);
      const double factor = context.discount_curve().discount_factor(end);
      // The period adds P (a s (S_prev + S) / 2 - LGD (S_prev - S)).
      const double by_period_factor =
          accrual * spread * (previous_survival + survival) / 2.0 - loss_given_default * (previous_survival - survival);
      const double by_survival = factor * (accrual * spread / 2.0 + loss_given_default);
      const double by_previous_survival = factor * (accrual * spread / 2.0 - loss_given_default);
      for (std::size_t j = 0; j <= k; ++j) {
        by_hazard[j] -= by_survival * survival * in_span[j] + by_previous_survival * previous_survival * previous_in_span[j];
      }
      const FactorSlopes slopes = log_linear_slopes(discount, discount.time_from_reference(end), factor);
      by_factor[slopes.a] += by_period_factor * slopes.slope_a;
      by_factor[slopes.a + 1] += by_period_factor * slopes.slope_b;
      previous_survival = survival;
      std::swap(previous_in_span, in_span);
    }
    const double own = by_hazard[k];
    if (!std::isfinite(own) || own == 0.0) {
      throw CvError::solver("Credit strip at pillar " + std::to_string(k) + " (" +
                            context.pillar_dates()[k].to_string() + ") does not move with its hazard rate");
    }
    // Node 0 is the reference date, where every discount factor is 1.
    for (std::size_t l = 0; l < m; ++l) {
      double total = by_factor[l + 1];
      for (std::size_t j = 0; j < k; ++j) total += by_hazard[j] * hazard_slopes[j][l];
      hazard_slopes[k][l] = -total / own;
    }
  }
  // S_k = exp(-sum_(j<=k) h_j (T_j - T_(j-1))).
  const std::vector<double> survivals = context.survivals_at_pillars(hazard_rates);
  std::vector<std::vector<double>> sensitivities(n, std::vector<double>(m, 0.0));
  std::vector<double> cumulative(m, 0.0);
  double previous_time = 0.0;
  for (std::size_t k = 0; k < n; ++k) {
    const double span = pillar_times[k] - previous_time;
    previous_time = pillar_times[k];
    for (std::size_t l = 0; l < m; ++l) {
      cumulative[l] += span * hazard_slopes[k][l];
      sensitivities[k][l] = -survivals[k] * cumulative[l];
    }
  }
  return sensitivities;
}

// Appends to the spread Jacobian the chain d S_k / d P · d P / d(discount inputs), with the
// inputs and their labels, as a discount curve carries the inputs of the curves it was
// solved over.
void append_discount_inputs(std::vector<std::vector<double>>& jacobian, std::vector<Dual>& inputs,
                            std::vector<std::string>& labels, const std::vector<std::vector<double>>& by_factor,
                            const DiscountInputs& discount) {
  const std::size_t p = discount.values.size();
  const std::size_t m = discount.factor_sensitivities.size();
  for (std::size_t k = 0; k < jacobian.size(); ++k) {
    std::vector<double>& row = jacobian[k];
    const std::size_t start = row.size();
    row.resize(start + p, 0.0);
    for (std::size_t l = 0; l < m; ++l) {
      const double s = by_factor[k][l];
      if (s == 0.0) continue;
      const std::vector<double>& chain = discount.factor_sensitivities[l];
      for (std::size_t c = 0; c < p; ++c) row[start + c] += s * chain[c];
    }
    for (std::size_t c = start; c < row.size(); ++c) {
      if (!std::isfinite(row[c])) {
        throw CvError::solver("Sensitivity of survival pillar " + std::to_string(k + 1) + " to '" +
                              discount.labels[c - start] + "' is not finite");
      }
    }
  }
  for (const double value : discount.values) inputs.emplace_back(value);
  labels.insert(labels.end(), discount.labels.begin(), discount.labels.end());
}

}  // namespace

CreditCurveElement CreditCurveBootstrapper::bootstrap_single(
    const CreditCurveConfiguration& configuration, const QuoteSelector& quotes, Level level,
    const std::unordered_map<MarketIndex, DiscountCurveElement>& discount_curves) {
  configuration.validate();
  const std::string curve_name = configuration.market_index.to_string();
  const auto discount = discount_curves.find(configuration.discount_index);
  if (discount == discount_curves.end()) {
    throw CvError::not_found("Discount curve " + configuration.discount_index.to_string() +
                             " required by credit curve " + curve_name);
  }
  const DiscountTermStructure<double> discount_curve =
      plain_discount_curve(discount->second, configuration.day_counter);
  if (configuration.quotes.empty()) throw CvError::invalid_value("Credit curve " + curve_name + " has no quotes");
  if (!has_premium_period(configuration.premium_frequency)) {
    throw CvError::invalid_value("Credit curve " + curve_name + " needs a periodic premium frequency, got " +
                                 std::string(name(configuration.premium_frequency)));
  }

  const std::vector<CreditPillar> pillars = read_pillars(configuration, quotes, level);
  for (std::size_t k = 1; k < pillars.size(); ++k) {
    if (pillars[k].maturity == pillars[k - 1].maturity) {
      throw CvError::invalid_value("Credit curve " + curve_name + " has duplicate pillar maturities");
    }
  }

  std::vector<Date> maturities;
  std::vector<double> spreads;
  std::vector<std::string> labels;
  maturities.reserve(pillars.size());
  spreads.reserve(pillars.size());
  labels.reserve(pillars.size());
  for (const CreditPillar& pillar : pillars) {
    maturities.push_back(pillar.maturity);
    spreads.push_back(pillar.spread);
    labels.push_back(pillar.label);
  }

  const StripContext context(discount_curve, maturities, labels, configuration.recovery, quotes.reference_date(),
                             configuration.premium_frequency, configuration.day_counter);
  std::vector<double> hazard_rates;
  try {
    hazard_rates = context.strip(spreads);
  } catch (const CvError& e) {
    throw CvError::context("stripping credit curve " + curve_name, e);
  }
  const std::vector<double> survivals = context.survivals_at_pillars(hazard_rates);
  std::vector<std::vector<double>> jacobian = survival_sensitivities(context, spreads, hazard_rates);

  // Fresh leaves on the calling thread's tape (constants when it does not record): the
  // survival probabilities and, as the curve's inputs, the spreads.
  std::vector<Date> dates;
  std::vector<Dual> survival_values;
  dates.reserve(pillars.size() + 1);
  survival_values.reserve(pillars.size() + 1);
  dates.push_back(quotes.reference_date());
  survival_values.emplace_back(1.0);
  for (std::size_t k = 0; k < pillars.size(); ++k) {
    dates.push_back(maturities[k]);
    survival_values.emplace_back(survivals[k]);
  }
  std::vector<Dual> spread_values;
  spread_values.reserve(spreads.size());
  for (const double spread : spreads) spread_values.emplace_back(spread);
  if (const std::optional<DiscountInputs> inputs = discount_inputs(discount->second.curve())) {
    if (inputs->factor_sensitivities.size() + 1 != discount_curve.pillar_times().size()) {
      throw InternalFault("discount curve " + configuration.discount_index.to_string() +
                          " has a sensitivity row count unlike its node count");
    }
    append_discount_inputs(jacobian, spread_values, labels,
                           survival_discount_sensitivities(context, discount_curve, spreads, hazard_rates), *inputs);
  }

  auto curve = std::make_shared<DiscountTermStructure<Dual>>(
      DiscountTermStructure<Dual>(std::move(dates), std::move(survival_values), configuration.day_counter,
                                  configuration.interpolator, configuration.enable_extrapolation)
          .with_pillar_values(std::move(spread_values))
          .with_pillar_labels(std::move(labels))
          .with_ift_sensitivities(std::move(jacobian)));
  return CreditCurveElement(configuration.market_index, std::move(curve), configuration.recovery,
                            configuration.currency);
}

}  // namespace corvane
