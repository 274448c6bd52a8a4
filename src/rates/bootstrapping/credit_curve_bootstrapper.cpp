#include "rates/bootstrapping/credit_curve_bootstrapper.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <utility>

#include "rates/plain_curve.hpp"
#include "utils/number_text.hpp"
#include "math/solvers/bisection.hpp"
#include "quotes/quote_store.hpp"
#include "rates/discount_term_structure.hpp"
#include "time/schedule.hpp"
#include "utils/cv_error.hpp"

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
                           double recovery, Date reference_date, Frequency premium_frequency, DayCounter day_counter)
    : discount_curve_(&discount_curve),
      pillar_dates_(std::move(pillar_dates)),
      recovery_(recovery),
      reference_date_(reference_date),
      premium_frequency_(premium_frequency),
      day_counter_(day_counter) {
  pillar_times_.reserve(pillar_dates_.size());
  for (const Date date : pillar_dates_) pillar_times_.push_back(day_counter_.year_fraction(reference_date_, date));
}

std::vector<double> StripContext::strip(std::span<const double> spreads) const { return strip_from(spreads, {}, 0); }

std::vector<double> StripContext::strip_from(std::span<const double> spreads, std::span<const double> hazard_rates,
                                             std::size_t first_pillar) const {
  if (spreads.size() != pillar_dates_.size() || first_pillar > hazard_rates.size() ||
      first_pillar > spreads.size()) {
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
  try {
    const HazardObjective objective(*this, found_hazard_rates, schedule.dates(), spread);
    const auto result = Bisection(kMinHazardRate, kMaxHazardRate, kObjectiveTolerance, kMaxHalvings).solve(objective);
    if (!std::isfinite(result.solution) || !std::isfinite(result.residual)) {
      throw CvError::solver("Bisection ended on a non-finite hazard rate " + number_text(result.solution));
    }
    return result.solution;
  } catch (const CvError& e) {
    throw CvError::solver("Credit strip failed at pillar " + std::to_string(pillar) + " (" +
                          pillar_dates_[pillar].to_string() + "): " + e.text());
  }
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
    : configurations_(std::move(configurations)) {}

std::unordered_map<MarketIndex, CreditCurveElement> CreditCurveBootstrapper::bootstrap(
    const QuoteSelector& quotes, Level level,
    const std::unordered_map<MarketIndex, DiscountCurveElement>& discount_curves) const {
  std::unordered_map<MarketIndex, CreditCurveElement> curves;
  for (const CreditCurveConfiguration& configuration : configurations_) {
    CreditCurveElement element = bootstrap_single(configuration, quotes, level, discount_curves);
    curves.insert_or_assign(configuration.market_index, std::move(element));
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

std::vector<CreditPillar> read_pillars(const CreditCurveConfiguration& configuration, const QuoteSelector& quotes,
                                       Level level) {
  std::vector<CreditPillar> pillars;
  pillars.reserve(configuration.quotes.size());
  for (const std::string& identifier : configuration.quotes) {
    const std::optional<Quote> quote = quotes.select(identifier);
    if (!quote) throw CvError::not_found("CDS quote " + identifier);
    if (!quote->details.tenor) throw CvError::invalid_value("CDS quote " + identifier + " has no tenor");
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

}  // namespace

CreditCurveElement CreditCurveBootstrapper::bootstrap_single(
    const CreditCurveConfiguration& configuration, const QuoteSelector& quotes, Level level,
    const std::unordered_map<MarketIndex, DiscountCurveElement>& discount_curves) {
  const std::string curve_name = configuration.market_index.to_string();
  const auto discount = discount_curves.find(configuration.discount_index);
  if (discount == discount_curves.end()) {
    throw CvError::not_found("Discount curve " + configuration.discount_index.to_string() +
                             " required by credit curve " + curve_name);
  }
  const DiscountTermStructure<double> discount_curve =
      plain_discount_curve(discount->second, configuration.day_counter);
  if (configuration.quotes.empty()) throw CvError::invalid_value("Credit curve " + curve_name + " has no quotes");
  if (!std::isfinite(configuration.recovery)) {
    throw CvError::invalid_value("Credit curve " + curve_name + " recovery must be finite, got " +
                                 number_text(configuration.recovery));
  }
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

  const StripContext context(discount_curve, maturities, configuration.recovery, quotes.reference_date(),
                             configuration.premium_frequency, configuration.day_counter);
  const std::vector<double> hazard_rates = context.strip(spreads);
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

  auto curve = std::make_shared<DiscountTermStructure<Dual>>(
      DiscountTermStructure<Dual>(std::move(dates), std::move(survival_values), configuration.day_counter,
                                  configuration.interpolator, configuration.enable_extrapolation)
          .with_pillar_values(std::move(spread_values))
          .with_pillar_labels(std::move(labels))
          .with_ift_sensitivities(std::move(jacobian)));
  return CreditCurveElement(configuration.market_index, std::move(curve), configuration.recovery);
}

}  // namespace corvane
