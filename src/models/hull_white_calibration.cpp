#include "models/hull_white_calibration.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "math/solvers/bisection.hpp"
#include "models/option_formulas.hpp"
#include "quotes/quote_store.hpp"
#include "utils/cv_error.hpp"
#include "utils/json_errors.hpp"
#include "volatility/model_calibration_configuration.hpp"
#include "volatility/volatility_elements.hpp"

namespace corvane {
namespace {

// The bracket, tolerance and step limit of every sigma solve, and the volatility move of
// the Jacobian's differences.
constexpr double kSigmaLower = 1e-8;
constexpr double kSigmaUpper = 2.0;
constexpr double kPriceTolerance = 1e-12;
constexpr std::int64_t kMaxBisections = 200;
constexpr double kVolatilityBump = 1e-6;

struct SwaptionTerms {
  Period expiry;
  Period tenor;
};

SwaptionTerms swaption_terms(const QuoteDetails& details) {
  if (!details.option_expiry) throw CvError::invalid_value("EuropeanSwaption: missing option_expiry");
  if (!details.tenor) throw CvError::invalid_value("EuropeanSwaption: missing swap tenor");
  return {*details.option_expiry, *details.tenor};
}

// Annual periods from the expiry to the swap end, the last one cut at the end.
std::vector<std::pair<Date, Date>> annual_periods(Date expiry, Date end) {
  std::vector<std::pair<Date, Date>> periods;
  for (Date start = expiry; start < end;) {
    const Date next = std::min(start + Period(12, TimeUnit::Months), end);
    periods.emplace_back(start, next);
    start = next;
  }
  return periods;
}

std::string optional_period_text(const std::optional<Period>& period) {
  return period ? "Some(" + period->debug_string() + ")" : std::string("None");
}

std::string volatility_type_name(VolatilityType type) { return type == VolatilityType::Normal ? "Normal" : "Black"; }

VolatilityType quote_volatility_type(const CalibrationInstrument& instrument) {
  return instrument.quote.details.volatility_type.value_or(VolatilityType::Black);
}

// The strike the quote itself carries, as its identifier names it (a basket strike may
// have replaced the one in the instrument's details).
std::optional<Strike> own_strike(const std::string& identifier) { return QuoteDetails::parse(identifier, U'_').strike; }

double solve_sigma(const HwCalibrationObjective& objective, const std::string& identifier) {
  const double sigma = Bisection(kSigmaLower, kSigmaUpper, kPriceTolerance, kMaxBisections).solve(objective).solution;
  if (!std::isfinite(sigma)) {
    throw CvError::solver("Hull-White sigma for " + identifier + " is not finite: " + json_float_text(sigma));
  }
  return sigma;
}

}  // namespace

double resolve_strike(const std::optional<Strike>& strike, double forward) {
  if (!strike) return forward;
  switch (strike->kind()) {
    case StrikeKind::Absolute: return strike->value();
    case StrikeKind::Atm: return forward;
    case StrikeKind::Relative: return forward + strike->value();
  }
  return forward;
}

double calibration_smile_key(const std::optional<Strike>& own, const std::optional<Strike>& strike_in_force,
                             double forward) {
  if (own && own->kind() == StrikeKind::Absolute) return resolve_strike(strike_in_force, forward);
  if (!strike_in_force) return 0.0;
  switch (strike_in_force->kind()) {
    case StrikeKind::Atm: return 0.0;
    case StrikeKind::Relative: return strike_in_force->value();
    case StrikeKind::Absolute: return strike_in_force->value() - forward;
  }
  return 0.0;
}

std::vector<std::pair<double, double>> calibration_fixed_leg(const CalibrationInstrument& instrument,
                                                             Date reference_date, DayCounter day_counter) {
  const SwaptionTerms terms = swaption_terms(instrument.quote.details);
  const Date expiry = reference_date + terms.expiry;
  const Date end = expiry + terms.tenor;
  std::vector<std::pair<double, double>> leg;
  for (const auto& [start, stop] : annual_periods(expiry, end)) {
    leg.emplace_back(day_counter.year_fraction(reference_date, stop), day_counter.year_fraction(start, stop));
  }
  return leg;
}

HullWhiteCalibrationParameters extract_calibration_params(const CalibrationInstrument& instrument, Date reference_date,
                                                          DayCounter day_counter,
                                                          const InterestRatesTermStructure<double>& curve) {
  const auto& details = instrument.quote.details;
  if (const auto* caplet = std::get_if<CapletFloorlet>(&instrument.instrument.variant())) {
    const double t = day_counter.year_fraction(reference_date, caplet->start_accrual_date());
    const double big_t = day_counter.year_fraction(reference_date, caplet->end_accrual_date());
    const double forward = (curve.discount_factor_from_time(t) / curve.discount_factor_from_time(big_t) - 1.0) /
                           (big_t - t);
    return {t, big_t, forward, resolve_strike(details.strike, forward), 0.0};
  }
  if (std::holds_alternative<EuropeanSwaption>(instrument.instrument.variant())) {
    const SwaptionTerms terms = swaption_terms(details);
    const Date expiry = reference_date + terms.expiry;
    const Date end = expiry + terms.tenor;
    const double t = day_counter.year_fraction(reference_date, expiry);
    const double big_t = day_counter.year_fraction(reference_date, end);
    double annuity = 0.0;
    for (const auto& [start, stop] : annual_periods(expiry, end)) {
      annuity = std::fma(day_counter.year_fraction(start, stop),
                         curve.discount_factor_from_time(day_counter.year_fraction(reference_date, stop)), annuity);
    }
    const double forward = (curve.discount_factor_from_time(t) - curve.discount_factor_from_time(big_t)) / annuity;
    return {t, big_t, forward, resolve_strike(details.strike, forward), annuity};
  }
  throw CvError::invalid_value("extract_calibration_params: unsupported instrument type " +
                               std::string(debug_name(instrument.instrument.kind())));
}

std::vector<CalibrationInstrument> build_calibration_instruments(std::span<const std::string> identifiers,
                                                                 const QuoteSelector& quotes, Level level,
                                                                 const std::optional<Strike>& basket_strike,
                                                                 Date reference_date) {
  std::vector<CalibrationInstrument> instruments;
  instruments.reserve(identifiers.size());
  std::vector<std::pair<std::optional<Period>, std::optional<Period>>> pillars;
  for (const std::string& identifier : identifiers) {
    std::optional<Quote> quote = quotes.select(identifier);
    if (!quote) throw CvError::not_found("Calibration quote not found: " + identifier);
    if (basket_strike) quote->details.strike = basket_strike;
    const std::pair pillar{quote->details.option_expiry, quote->details.tenor};
    if (std::find(pillars.begin(), pillars.end(), pillar) != pillars.end()) {
      if (basket_strike) continue;
      throw CvError::invalid_value("Calibration selected multiple smile nodes for expiry " +
                                   optional_period_text(pillar.first) + " and tenor " + optional_period_text(pillar.second) +
                                   ". Set calibration_basket.strike to choose one strike rule per pillar");
    }
    pillars.push_back(pillar);
    const double value = quote->levels.value(level);
    CalibrationInstrumentType instrument = build_instrument(*quote, reference_date, level);
    const Date pillar_date = instrument.pillar_date();
    instruments.push_back({std::move(*quote), std::move(instrument), value, pillar_date, level});
  }
  std::stable_sort(instruments.begin(), instruments.end(),
                   [](const CalibrationInstrument& a, const CalibrationInstrument& b) { return a.pillar < b.pillar; });
  return instruments;
}

double HullWhiteCalibration::price(const CalibrationInstrument& instrument) const {
  const HullWhiteCalibrationParameters params =
      extract_calibration_params(instrument, reference_date, day_counter, curve);
  if (std::holds_alternative<CapletFloorlet>(instrument.instrument.variant())) {
    const double h = std::fma(params.big_t - params.t, params.effective_strike, 1.0);
    return h * model.bond_put_price(curve, params.t, params.big_t, 1.0 / h, sigma);
  }
  const auto leg = calibration_fixed_leg(instrument, reference_date, day_counter);
  return model.swaption_price(curve, leg, params.effective_strike, params.t, sigma);
}

double HullWhiteCalibration::market_price(const CalibrationInstrument& instrument, double volatility) const {
  const HullWhiteCalibrationParameters params =
      extract_calibration_params(instrument, reference_date, day_counter, curve);
  const double call = quote_volatility_type(instrument) == VolatilityType::Normal
                          ? bachelier_call(params.forward_rate, params.effective_strike, volatility, params.t)
                          : black_call(params.forward_rate, params.effective_strike, volatility, params.t);
  if (std::holds_alternative<CapletFloorlet>(instrument.instrument.variant())) {
    return (params.big_t - params.t) * curve.discount_factor_from_time(params.big_t) * call;
  }
  return params.annuity * call;
}

HwCalibrationObjective::HwCalibrationObjective(const HullWhite& model, const CalibrationInstrument& instrument,
                                               const InterestRatesTermStructure<double>& curve, double market_vol,
                                               Date reference_date, DayCounter day_counter)
    : model_(model),
      curve_(curve),
      caplet_(std::holds_alternative<CapletFloorlet>(instrument.instrument.variant())),
      params_(extract_calibration_params(instrument, reference_date, day_counter, curve)),
      fixed_leg_(caplet_ ? std::vector<std::pair<double, double>>{}
                         : calibration_fixed_leg(instrument, reference_date, day_counter)),
      market_price_(HullWhiteCalibration{model, curve, 0.0, reference_date, day_counter}.market_price(instrument,
                                                                                                       market_vol)) {}

// HullWhiteCalibration::price on the terms read once.
double HwCalibrationObjective::call(double sigma) const {
  if (caplet_) {
    const double h = std::fma(params_.big_t - params_.t, params_.effective_strike, 1.0);
    return h * model_.bond_put_price(curve_, params_.t, params_.big_t, 1.0 / h, sigma) - market_price_;
  }
  return model_.swaption_price(curve_, fixed_leg_, params_.effective_strike, params_.t, sigma) - market_price_;
}

void HullWhite::calibrate_with_configuration(const ModelCalibrationConfiguration& configuration,
                                             const VolatilityElementsView& volatilities, const QuoteSelector& quotes,
                                             const InterestRatesTermStructure<double>& curve, Level level) {
  const Date reference_date = quotes.reference_date();
  const DayCounter day_counter = curve.day_counter();
  const std::vector<std::string> identifiers = configuration.resolve_instrument_ids(volatilities);
  const std::optional<Strike>& basket_strike = configuration.calibration_basket.strike;
  std::vector<CalibrationInstrument> instruments =
      build_calibration_instruments(identifiers, quotes, level, basket_strike, reference_date);
  const CalibrationSource& source = configuration.source;
  for (CalibrationInstrument& instrument : instruments) {
    const VolatilityType quote_type = quote_volatility_type(instrument);
    const HullWhiteCalibrationParameters params = extract_calibration_params(instrument, reference_date, day_counter, curve);
    const QuoteDetails& details = instrument.quote.details;
    const std::string& identifier = instrument.quote.identifier();
    if (!details.option_expiry) {
      throw CvError::invalid_value("Calibration instrument " + identifier + " has no option expiry");
    }
    const bool cube = source.kind == CalibrationSourceKind::Cube;
    if (cube && !details.tenor) {
      throw CvError::invalid_value("Calibration instrument " + identifier + " has no tenor (required for cube lookup)");
    }
    const VolatilityType source_type = cube ? volatilities.require_cube(source.market_index).volatility_type()
                                            : volatilities.require_surface(source.market_index).volatility_type();
    if (source_type != quote_type) {
      throw CvError::invalid_value("Volatility convention mismatch for " + identifier + ": quote is " +
                                   volatility_type_name(quote_type) + " but the calibration source is " +
                                   volatility_type_name(source_type));
    }
    const double key = calibration_smile_key(own_strike(identifier), details.strike, params.forward_rate);
    instrument.value =
        cube ? volatilities.require_cube(source.market_index)
                   .volatility_from_period(*details.option_expiry, *details.tenor, key)
                   .value()
             : volatilities.require_surface(source.market_index).volatility_from_period(*details.option_expiry, key).value();
  }
  calibrate_to_instruments(instruments, reference_date, curve);
}

void HullWhite::calibrate_to_instruments(std::span<const CalibrationInstrument> instruments, Date reference_date,
                                         const InterestRatesTermStructure<double>& curve) {
  if (!std::isfinite(alpha)) throw CvError::invalid_value("Hull-White alpha must be finite, got " + json_float_text(alpha));
  const DayCounter day_counter = curve.day_counter();
  const std::size_t n = instruments.size();
  HullWhiteTimeDependentVolatility volatility{{}, std::vector<std::string>{}, Matrix(n, std::vector<double>(n, 0.0))};
  volatility.schedule.reserve(n);
  volatility.labels->reserve(n);
  HullWhiteCalibrationQuality quality;
  quality.records.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const CalibrationInstrument& instrument = instruments[i];
    const std::string& identifier = instrument.quote.identifier();
    const double market_vol = instrument.value;
    const HullWhiteCalibrationParameters params = extract_calibration_params(instrument, reference_date, day_counter, curve);
    const HwCalibrationObjective objective(*this, instrument, curve, market_vol, reference_date, day_counter);
    const double sigma = solve_sigma(objective, identifier);
    const double model_price = HullWhiteCalibration{*this, curve, sigma, reference_date, day_counter}.price(instrument);
    if (!std::isfinite(model_price)) {
      throw CvError::solver("Hull-White model price for " + identifier + " is not finite: " + json_float_text(model_price));
    }

    quality.records.push_back({identifier, instrument.quote.details.option_expiry.value_or(Period(0, TimeUnit::Days)),
                               params.t, params.big_t, market_vol, objective.market_price(), model_price, sigma,
                               params.forward_rate, params.effective_strike});
    volatility.schedule.emplace_back(params.t, sigma);
    volatility.labels->push_back(identifier);
  }
  // Each sigma depends on its own instrument's volatility alone: the Jacobian is diagonal.
  for (std::size_t i = 0; i < n; ++i) {
    const CalibrationInstrument& instrument = instruments[i];
    const HwCalibrationObjective bumped(*this, instrument, curve, instrument.value + kVolatilityBump, reference_date,
                                        day_counter);
    const double sigma = volatility.schedule[i].second;
    (*volatility.volatility_sensitivities)[i][i] = (solve_sigma(bumped, instrument.quote.identifier()) - sigma) /
                                                   kVolatilityBump;
  }
  vol_func = std::move(volatility);
  calibration_quality = std::move(quality);
}

}  // namespace corvane
