#include "models/hull_white_calibration.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "indices/rate_index_details.hpp"
#include "math/solvers/bisection.hpp"
#include "models/hull_white_clock.hpp"
#include "models/option_formulas.hpp"
#include "quotes/quote_store.hpp"
#include "rates/reclocked_curve.hpp"
#include "utils/cv_error.hpp"
#include "utils/json_errors.hpp"
#include "volatility/model_calibration_configuration.hpp"
#include "volatility/volatility_elements.hpp"

namespace corvane {
namespace {

// The bracket, tolerance and step limit of every sigma solve, and the steps of the
// Jacobian's differences: a volatility move, and a sigma move relative to the sigma.
constexpr double kSigmaLower = 1e-8;
constexpr double kSigmaUpper = 2.0;
constexpr double kPriceTolerance = 1e-12;
constexpr std::int64_t kMaxBisections = 200;
constexpr double kVolatilityBump = 1e-6;
constexpr double kRelativeSigmaStep = 1e-4;

// The expiry and swap tenor a swaption volatility quote names, counted from the
// reference date: they fix the end of the period the calibrated sigma covers.
struct QuotedSwaptionPeriods {
  Period expiry;
  Period tenor;
};

QuotedSwaptionPeriods quoted_swaption_periods(const QuoteDetails& details) {
  if (!details.option_expiry) throw CvError::invalid_value("EuropeanSwaption: missing option_expiry");
  if (!details.tenor) throw CvError::invalid_value("EuropeanSwaption: missing swap tenor");
  return {*details.option_expiry, *details.tenor};
}

// The fixed coupons of the swaption the quote built: the underlying's first leg, in leg order.
std::vector<const FixedRateCoupon<Dual>*> fixed_coupons(const EuropeanSwaption& swaption) {
  std::vector<const FixedRateCoupon<Dual>*> coupons;
  const std::span<const Leg<Dual>> legs = swaption.underlying().legs();
  if (legs.empty()) return coupons;
  coupons.reserve(legs.front().cashflows().size());
  for (const CashflowType<Dual>& cashflow : legs.front().cashflows()) {
    if (const auto* coupon = cashflow.get_if<FixedRateCoupon<Dual>>()) coupons.push_back(coupon);
  }
  return coupons;
}

// A caplet pays tau (L - K) with tau on its index's own count, not on the clock.
double caplet_accrual(const CapletFloorlet& caplet) {
  return caplet.market_index().rate_index_details()->rate_definition().day_counter().year_fraction(
      caplet.start_accrual_date(), caplet.end_accrual_date());
}

double accrual_of(const FixedRateCoupon<Dual>& coupon) {
  return coupon.rate().rate_definition().day_counter().year_fraction(coupon.accrual_start_date(),
                                                                      coupon.accrual_end_date());
}

double clock_time(Date reference_date, Date date) { return kHullWhiteClock.year_fraction(reference_date, date); }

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

std::optional<double> caplet_accrual_of(const CalibrationInstrument& instrument) {
  const auto* caplet = std::get_if<CapletFloorlet>(&instrument.instrument.variant());
  return caplet == nullptr ? std::nullopt : std::optional<double>(caplet_accrual(*caplet));
}

// d sigma_i / d market volatility j, from the solved bootstrap. Volatility i moves sigma i
// with the earlier sigmas held, by the slope of its market price over that of its model
// price in sigma i: both central differences of closed forms, free of the root search's
// tolerance (a sigma after the first is not linear in its volatility, so a one-sided
// difference would be off by a part in 10^4). Volatility i then moves sigma i + 1 too: its
// instrument depends on the earlier sigmas only through the factor variance at expiry i,
// which has moved, and sigma i + 1 restores the variance at expiry i + 1 its price needs.
// Every later variance is then as it was, so no later sigma moves: each column has two
// entries, J_ii and J_(i+1)i = -e^(-2a s_(i+1)) sigma_i w_i J_ii / (sigma_(i+1) w_(i+1)), with
// s_k the span of sigma k and w_k = (1 - e^(-2a s_k)) / (2a).
void fill_volatility_sensitivities(const HullWhite& model, std::span<const CalibrationInstrument> instruments,
                                   const InterestRatesTermStructure<double>& curve, Date reference_date,
                                   std::span<const double> expiries, std::span<const double> variances_before,
                                   HullWhiteTimeDependentVolatility& volatility) {
  Matrix& jacobian = *volatility.volatility_sensitivities;
  const auto& schedule = volatility.schedule;
  const std::size_t n = instruments.size();
  const auto span_of = [&](std::size_t k) { return expiries[k] - (k == 0 ? 0.0 : expiries[k - 1]); };
  const HullWhiteCalibration prices{model, curve, reference_date};
  for (std::size_t i = 0; i < n; ++i) {
    const CalibrationInstrument& instrument = instruments[i];
    const double sigma = schedule[i].second;
    const HwCalibrationObjective objective(model, instrument, curve, instrument.value, reference_date,
                                          variances_before[i], span_of(i));
    const double step = kRelativeSigmaStep * sigma;
    const double model_slope = (objective.call(sigma + step) - objective.call(sigma - step)) / (2.0 * step);
    const double market_slope = (prices.market_price(instrument, instrument.value + kVolatilityBump) -
                                  prices.market_price(instrument, instrument.value - kVolatilityBump)) /
                                 (2.0 * kVolatilityBump);
    jacobian[i][i] = market_slope / model_slope;
    if (!std::isfinite(jacobian[i][i])) {
      throw CvError::solver("Hull-White sigma sensitivity for " + instrument.quote.identifier() +
                            " is not finite: " + json_float_text(jacobian[i][i]));
    }
    if (i == 0) continue;
    const double previous = schedule[i - 1].second * hull_white_variance_factor(model.alpha, span_of(i - 1));
    const double own = sigma * hull_white_variance_factor(model.alpha, span_of(i));
    jacobian[i][i - 1] = -std::exp(-2.0 * model.alpha * span_of(i)) * previous * jacobian[i - 1][i - 1] / own;
  }
}

// The bootstrap, each instrument's own strike (as its quote names it) given.
void calibrate_basket(HullWhite& model, std::span<const CalibrationInstrument> instruments,
                      std::span<const std::optional<Strike>> quote_strikes, Date reference_date,
                      const InterestRatesTermStructure<double>& curve) {
  if (!std::isfinite(model.alpha)) {
    throw CvError::invalid_value("Hull-White alpha must be finite, got " + json_float_text(model.alpha));
  }
  // The model's times are on its own clock, whatever the curve quotes its rates on.
  const ReclockedCurve<double> on_clock(curve, kHullWhiteClock);
  const std::size_t n = instruments.size();
  HullWhiteTimeDependentVolatility volatility{{}, std::vector<std::string>{}, Matrix(n, std::vector<double>(n, 0.0))};
  volatility.schedule.reserve(n);
  volatility.labels->reserve(n);
  HullWhiteCalibrationQuality quality;
  quality.records.reserve(n);
  // Sigma i applies from expiry i - 1 (today for the first) to expiry i: the option expiring
  // at t_i sees sigma_1 .. sigma_i, each solved with those before it held.
  std::vector<double> expiries;
  std::vector<double> variances_before;
  expiries.reserve(n);
  variances_before.reserve(n);
  double previous_expiry = 0.0;
  double variance = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const CalibrationInstrument& instrument = instruments[i];
    const std::string& identifier = instrument.quote.identifier();
    const double market_vol = instrument.value;
    const HullWhiteCalibrationParameters params = extract_calibration_params(instrument, reference_date, on_clock);
    if (i > 0 && !(params.t > previous_expiry)) {
      throw CvError::invalid_value("Calibration instruments " + instruments[i - 1].quote.identifier() + " and " +
                                   identifier +
                                   " expire together: a piecewise-constant sigma takes one instrument per expiry; "
                                   "select one tenor per expiry");
    }
    const HwCalibrationObjective objective(model, instrument, on_clock, market_vol, reference_date, variance,
                                           params.t - previous_expiry);
    const double sigma = solve_sigma(objective, identifier);
    const double expiry_variance = objective.factor_variance(sigma);
    const double model_price = HullWhiteCalibration{model, on_clock, reference_date}.price(instrument, expiry_variance);
    if (!std::isfinite(model_price)) {
      throw CvError::solver("Hull-White model price for " + identifier + " is not finite: " + json_float_text(model_price));
    }

    quality.records.push_back({identifier, instrument.quote.details.option_expiry.value_or(Period(0, TimeUnit::Days)),
                               params.t, params.big_t, market_vol, objective.market_price(), model_price, sigma,
                               params.forward_rate, params.effective_strike, instrument.quote.details.tenor,
                               quote_strikes[i]});
    volatility.schedule.emplace_back(previous_expiry, sigma);
    volatility.labels->push_back(identifier);
    expiries.push_back(params.t);
    variances_before.push_back(variance);
    previous_expiry = params.t;
    variance = expiry_variance;
  }
  fill_volatility_sensitivities(model, instruments, on_clock, reference_date, expiries, variances_before, volatility);
  model.vol_func = std::move(volatility);
  model.calibration_quality = std::move(quality);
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
                                                             Date reference_date) {
  // The periods the quote names are checked first, for their messages.
  (void)quoted_swaption_periods(instrument.quote.details);
  const auto* swaption = std::get_if<EuropeanSwaption>(&instrument.instrument.variant());
  if (swaption == nullptr) {
    throw CvError::invalid_value("calibration_fixed_leg: " + instrument.quote.identifier() + " is not a swaption");
  }
  std::vector<std::pair<double, double>> leg;
  for (const FixedRateCoupon<Dual>* coupon : fixed_coupons(*swaption)) {
    leg.emplace_back(clock_time(reference_date, coupon->payment_date()), accrual_of(*coupon));
  }
  return leg;
}

HullWhiteCalibrationParameters extract_calibration_params(const CalibrationInstrument& instrument, Date reference_date,
                                                          const InterestRatesTermStructure<double>& curve) {
  const auto& details = instrument.quote.details;
  if (const auto* caplet = std::get_if<CapletFloorlet>(&instrument.instrument.variant())) {
    const Date start = caplet->start_accrual_date();
    const Date end = caplet->end_accrual_date();
    const double tau = caplet_accrual(*caplet);
    const double p_end = curve.discount_factor(end);
    const double forward = (curve.discount_factor(start) / p_end - 1.0) / tau;
    return {clock_time(reference_date, start), clock_time(reference_date, end), forward,
            resolve_strike(details.strike, forward), tau * p_end};
  }
  if (const auto* swaption = std::get_if<EuropeanSwaption>(&instrument.instrument.variant())) {
    const QuotedSwaptionPeriods periods = quoted_swaption_periods(details);
    const Date expiry = swaption->expiry_date();
    const Date end = (reference_date + periods.expiry) + periods.tenor;
    double annuity = 0.0;
    Date last_payment = expiry;
    for (const FixedRateCoupon<Dual>* coupon : fixed_coupons(*swaption)) {
      annuity = std::fma(accrual_of(*coupon), curve.discount_factor(coupon->payment_date()), annuity);
      last_payment = coupon->payment_date();
    }
    const double forward = (curve.discount_factor(expiry) - curve.discount_factor(last_payment)) / annuity;
    return {clock_time(reference_date, expiry), clock_time(reference_date, end), forward,
            resolve_strike(details.strike, forward), annuity};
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

double HullWhiteCalibration::price(const CalibrationInstrument& instrument, double factor_variance) const {
  const HullWhiteCalibrationParameters params = extract_calibration_params(instrument, reference_date, curve);
  if (const auto* caplet = std::get_if<CapletFloorlet>(&instrument.instrument.variant())) {
    const double h = std::fma(caplet_accrual(*caplet), params.effective_strike, 1.0);
    return h * model.bond_put_price_at_variance(curve, params.t, params.big_t, 1.0 / h, factor_variance);
  }
  const auto leg = calibration_fixed_leg(instrument, reference_date);
  return model.swaption_price_at_variance(curve, leg, params.effective_strike, params.t, factor_variance);
}

double HullWhiteCalibration::market_price(const CalibrationInstrument& instrument, double volatility) const {
  const HullWhiteCalibrationParameters params = extract_calibration_params(instrument, reference_date, curve);
  // The market annualises the time to expiry on the same clock the model runs on.
  const double call = quote_volatility_type(instrument) == VolatilityType::Normal
                          ? bachelier_call(params.forward_rate, params.effective_strike, volatility, params.t)
                          : black_call(params.forward_rate, params.effective_strike, volatility, params.t);
  return params.annuity * call;
}

HwCalibrationObjective::HwCalibrationObjective(const HullWhite& model, const CalibrationInstrument& instrument,
                                               const InterestRatesTermStructure<double>& curve, double market_vol,
                                               Date reference_date, double variance_before, double span)
    : model_(model),
      curve_(curve),
      caplet_accrual_(caplet_accrual_of(instrument)),
      params_(extract_calibration_params(instrument, reference_date, curve)),
      fixed_leg_(caplet_accrual_ ? std::vector<std::pair<double, double>>{}
                                 : calibration_fixed_leg(instrument, reference_date)),
      market_price_(HullWhiteCalibration{model, curve, reference_date}.market_price(instrument, market_vol)),
      decayed_variance_(variance_before * std::exp(-2.0 * model.alpha * span)),
      variance_per_unit_sigma_(hull_white_variance_factor(model.alpha, span)) {}

double HwCalibrationObjective::factor_variance(double sigma) const {
  return std::fma(sigma * sigma, variance_per_unit_sigma_, decayed_variance_);
}

// HullWhiteCalibration::price on the terms read once.
double HwCalibrationObjective::call(double sigma) const {
  const double variance = factor_variance(sigma);
  if (caplet_accrual_) {
    const double h = std::fma(*caplet_accrual_, params_.effective_strike, 1.0);
    return h * model_.bond_put_price_at_variance(curve_, params_.t, params_.big_t, 1.0 / h, variance) - market_price_;
  }
  return model_.swaption_price_at_variance(curve_, fixed_leg_, params_.effective_strike, params_.t, variance) -
         market_price_;
}

void HullWhite::calibrate_with_configuration(const ModelCalibrationConfiguration& configuration,
                                             const VolatilityElementsView& volatilities, const QuoteSelector& quotes,
                                             const InterestRatesTermStructure<double>& curve, Level level) {
  const Date reference_date = quotes.reference_date();
  const std::vector<std::string> identifiers = configuration.resolve_instrument_ids(volatilities);
  const std::optional<Strike>& basket_strike = configuration.calibration_basket.strike;
  std::vector<CalibrationInstrument> instruments =
      build_calibration_instruments(identifiers, quotes, level, basket_strike, reference_date);
  const CalibrationSource& source = configuration.source;
  std::vector<std::optional<Strike>> quote_strikes;
  quote_strikes.reserve(instruments.size());
  for (CalibrationInstrument& instrument : instruments) {
    const VolatilityType quote_type = quote_volatility_type(instrument);
    const HullWhiteCalibrationParameters params = extract_calibration_params(instrument, reference_date, curve);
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
    quote_strikes.push_back(own_strike(identifier));
    const double key = calibration_smile_key(quote_strikes.back(), details.strike, params.forward_rate);
    instrument.value =
        cube ? volatilities.require_cube(source.market_index)
                   .volatility_from_period(*details.option_expiry, *details.tenor, key)
                   .value()
             : volatilities.require_surface(source.market_index).volatility_from_period(*details.option_expiry, key).value();
  }
  calibrate_basket(*this, instruments, quote_strikes, reference_date, curve);
}

void HullWhite::calibrate_to_instruments(std::span<const CalibrationInstrument> instruments, Date reference_date,
                                         const InterestRatesTermStructure<double>& curve) {
  std::vector<std::optional<Strike>> quote_strikes;
  quote_strikes.reserve(instruments.size());
  for (const CalibrationInstrument& instrument : instruments) quote_strikes.push_back(own_strike(instrument.quote.identifier()));
  calibrate_basket(*this, instruments, quote_strikes, reference_date, curve);
}

}  // namespace corvane
