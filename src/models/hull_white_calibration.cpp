#include "models/hull_white_calibration.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "indices/rate_index_details.hpp"
#include "math/solvers/bisection.hpp"
#include "models/hull_white_clock.hpp"
#include "models/hull_white_sigma_dependence.hpp"
#include "models/option_formulas.hpp"
#include "quotes/quote_store.hpp"
#include "rates/reclocked_curve.hpp"
#include "utils/cv_error.hpp"
#include "utils/json_errors.hpp"
#include "volatility/model_calibration_configuration.hpp"
#include "volatility/strike_on_smile.hpp"
#include "volatility/volatility_elements.hpp"

namespace corvane {
namespace {

// The bracket, tolerance and step limit of every sigma solve.
constexpr double kSigmaLower = 1e-8;
constexpr double kSigmaUpper = 2.0;
constexpr double kPriceTolerance = 1e-12;
constexpr std::int64_t kMaxBisections = 200;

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

// "expiry 1Y and tenor 5Y", or "expiry 1Y" for a caplet's pillar, which has no tenor.
std::string pillar_text(const std::optional<Period>& expiry, const std::optional<Period>& tenor) {
  std::string text = "expiry " + (expiry ? expiry->to_string() : std::string("none"));
  if (tenor) text += " and tenor " + tenor->to_string();
  return text;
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

// A calibration instrument's Relative(x) is struck at F + x, as its quote is; no strike
// counts as Atm.
template <Scalar T>
T resolved_strike(const std::optional<Strike>& strike, const T& forward) {
  return rule_strike(strike.value_or(Strike::atm()), RelativeStrike::AddedToForward, forward);
}

// The model price of an instrument whose terms are read, at the factor's variance at its
// expiry, with its slope in that variance. Caplet: (1 + tau K) times the put on the bond
// paying at accrual end, struck at 1/(1 + tau K). Swaption: the Jamshidian price on its
// fixed leg.
template <Scalar T>
PriceAtVariance<T> model_price_at_variance(double alpha, const std::optional<double>& caplet_accrual,
                                           std::span<const std::pair<double, double>> fixed_leg,
                                           const BasicHullWhiteCalibrationParameters<T>& params,
                                           const InterestRatesTermStructure<T>& curve, double factor_variance) {
  if (caplet_accrual) {
    const T h = fused_multiply_add(*caplet_accrual, params.effective_strike, 1.0);
    const PriceAtVariance<T> put =
        hull_white_bond_put_at_variance<T>(alpha, curve, params.t, params.big_t, T(1.0 / h), factor_variance);
    return {T(h * put.price), value(h) * put.variance_slope};
  }
  return hull_white_swaption_at_variance<T>(alpha, curve, fixed_leg, params.effective_strike, params.t,
                                            factor_variance);
}

// The Bachelier (Normal quotes) or Black price over Dual, times the annuity. A strike that
// follows the forward carries derivatives too: Bachelier prices read F - K alone, and a
// Black price is K times the price of F/K struck at one.
Dual market_price_on_tape(VolatilityType type, const BasicHullWhiteCalibrationParameters<Dual>& params,
                          const Dual& volatility) {
  const Dual& forward = params.forward_rate;
  const Dual& strike = params.effective_strike;
  Dual call;
  if (type == VolatilityType::Normal) {
    call = strike.has_node() ? bachelier_call_ad(Dual(forward - strike), 0.0, volatility, params.t)
                             : bachelier_call_ad(forward, strike.value(), volatility, params.t);
  } else {
    call = strike.has_node() ? Dual(strike * black_call_ad(Dual(forward / strike), 1.0, volatility, params.t))
                             : black_call_ad(forward, strike.value(), volatility, params.t);
  }
  return params.annuity * call;
}

// Each sigma's weights on the residuals of its own instrument and the previous one.
// Sigma i builds the variance V_i at expiry i on V_(i-1): V_i = e^(-2a s_i) V_(i-1) +
// sigma_i^2 w_i with s_i its span and w_i = (1 - e^(-2a s_i)) / (2a), so d sigma_i =
// (dV_i - e^(-2a s_i) dV_(i-1)) / (2 sigma_i w_i); and V_j moves by -dR_j / (dR_j/dV_j).
void weigh_residuals(double alpha, std::span<const double> spans, std::span<const double> variance_slopes,
                     std::vector<HullWhiteSigmaDependence::Instrument>& instruments) {
  for (std::size_t i = 0; i < instruments.size(); ++i) {
    HullWhiteSigmaDependence::Instrument& entry = instruments[i];
    const double by_variance = 1.0 / (2.0 * entry.sigma * hull_white_variance_factor(alpha, spans[i]));
    entry.own_weight = -by_variance / variance_slopes[i];
    if (i > 0) entry.previous_weight = std::exp(-2.0 * alpha * spans[i]) * by_variance / variance_slopes[i - 1];
    if (!std::isfinite(entry.own_weight) || !std::isfinite(entry.previous_weight)) {
      throw CvError::solver("Hull-White sigma sensitivity for " + entry.instrument.quote.identifier() +
                            " is not finite: " + json_float_text(entry.own_weight));
    }
  }
}

// The bootstrap, each instrument's own strike (as its quote names it) and the slope of its
// market volatility in the forward given.
void calibrate_basket(HullWhite& model, std::span<const CalibrationInstrument> instruments,
                      std::span<const std::optional<Strike>> quote_strikes,
                      std::span<const double> volatility_forward_slopes, Date reference_date,
                      const InterestRatesTermStructure<double>& curve) {
  if (!std::isfinite(model.alpha)) {
    throw CvError::invalid_value("Hull-White alpha must be finite, got " + json_float_text(model.alpha));
  }
  // The model's times are on its own clock, whatever the curve quotes its rates on.
  const ReclockedCurve<double> on_clock(curve, kHullWhiteClock);
  const std::size_t n = instruments.size();
  HullWhiteTimeDependentVolatility volatility{{}, std::vector<std::string>{}, nullptr};
  volatility.schedule.reserve(n);
  volatility.labels->reserve(n);
  HullWhiteCalibrationQuality quality;
  quality.records.reserve(n);
  std::vector<HullWhiteSigmaDependence::Instrument> dependence;
  dependence.reserve(n);
  std::vector<double> spans;
  std::vector<double> variance_slopes;
  spans.reserve(n);
  variance_slopes.reserve(n);
  // Sigma i applies from expiry i - 1 (today for the first) to expiry i: the option expiring
  // at t_i sees sigma_1 .. sigma_i, each solved with those before it held.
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
    dependence.push_back({instrument, sigma, expiry_variance, volatility_forward_slopes[i], 0.0, 0.0});
    spans.push_back(params.t - previous_expiry);
    variance_slopes.push_back(objective.variance_slope(expiry_variance));
    previous_expiry = params.t;
    variance = expiry_variance;
  }
  weigh_residuals(model.alpha, spans, variance_slopes, dependence);
  volatility.dependence = std::make_shared<const HullWhiteSigmaDependence>(model.alpha, reference_date, std::move(dependence));
  model.vol_func = std::move(volatility);
  model.calibration_quality = std::move(quality);
}

}  // namespace

double resolve_strike(const std::optional<Strike>& strike, double forward) { return resolved_strike(strike, forward); }

double calibration_smile_key(const std::optional<Strike>& own, const std::optional<Strike>& strike_in_force,
                             double forward) {
  // A quote without a strike is keyed as the Atm quotes are.
  const SmileKeying keying = own ? smile_keying_of(own->kind()) : SmileKeying::ForwardOffset;
  const Strike rule = strike_in_force.value_or(Strike::atm());
  const double strike = rule_strike(rule, RelativeStrike::AddedToForward, forward);
  return smile_key(rule, RelativeStrike::AddedToForward, forward, strike, keying);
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

template <Scalar T>
BasicHullWhiteCalibrationParameters<T> extract_calibration_params(const CalibrationInstrument& instrument,
                                                                  Date reference_date,
                                                                  const InterestRatesTermStructure<T>& curve) {
  const auto& details = instrument.quote.details;
  if (const auto* caplet = std::get_if<CapletFloorlet>(&instrument.instrument.variant())) {
    const Date start = caplet->start_accrual_date();
    const Date end = caplet->end_accrual_date();
    const double tau = caplet_accrual(*caplet);
    const T p_end = curve.discount_factor(end);
    const T forward = (curve.discount_factor(start) / p_end - 1.0) / tau;
    return {clock_time(reference_date, start), clock_time(reference_date, end), forward,
            resolved_strike(details.strike, forward), T(tau * p_end)};
  }
  if (const auto* swaption = std::get_if<EuropeanSwaption>(&instrument.instrument.variant())) {
    const QuotedSwaptionPeriods periods = quoted_swaption_periods(details);
    const Date expiry = swaption->expiry_date();
    const Date end = (reference_date + periods.expiry) + periods.tenor;
    T annuity = constant_of<T>(0.0);
    Date last_payment = expiry;
    for (const FixedRateCoupon<Dual>* coupon : fixed_coupons(*swaption)) {
      annuity = fused_multiply_add(accrual_of(*coupon), curve.discount_factor(coupon->payment_date()), annuity);
      last_payment = coupon->payment_date();
    }
    const T forward = (curve.discount_factor(expiry) - curve.discount_factor(last_payment)) / annuity;
    return {clock_time(reference_date, expiry), clock_time(reference_date, end), forward,
            resolved_strike(details.strike, forward), annuity};
  }
  throw CvError::invalid_value("extract_calibration_params: unsupported instrument type " +
                               std::string(debug_name(instrument.instrument.kind())));
}

template HullWhiteCalibrationParameters extract_calibration_params<double>(const CalibrationInstrument&, Date,
                                                                           const InterestRatesTermStructure<double>&);
template BasicHullWhiteCalibrationParameters<Dual> extract_calibration_params<Dual>(
    const CalibrationInstrument&, Date, const InterestRatesTermStructure<Dual>&);

std::vector<CalibrationInstrument> build_calibration_instruments(std::span<const std::string> identifiers,
                                                                 const QuoteSelector& quotes, Level level,
                                                                 const std::optional<Strike>& basket_strike,
                                                                 Date reference_date) {
  std::vector<CalibrationInstrument> instruments;
  instruments.reserve(identifiers.size());
  std::vector<std::pair<std::optional<Period>, std::optional<Period>>> pillars;
  std::vector<bool> quoted_at_basket_strike;  // per pillar: whether its quote's own strike is the basket's
  for (const std::string& identifier : identifiers) {
    std::optional<Quote> quote = quotes.select(identifier);
    if (!quote) throw CvError::not_found("Calibration quote not found: " + identifier);
    const bool at_basket_strike = basket_strike && quote->details.strike == basket_strike;
    if (basket_strike) quote->details.strike = basket_strike;
    const std::pair pillar{quote->details.option_expiry, quote->details.tenor};
    const auto taken = std::find(pillars.begin(), pillars.end(), pillar);
    // A smile quoted at the basket's own strike (its Atm quote for an Atm basket) stands for
    // its pillar, so the records name the quote that was calibrated to; another quote of the
    // pillar is only a way to it, the first of them standing in when none is.
    if (taken != pillars.end() && !(at_basket_strike && !quoted_at_basket_strike[taken - pillars.begin()])) {
      if (basket_strike) continue;
      const std::string& first = instruments[static_cast<std::size_t>(taken - pillars.begin())].quote.identifier();
      throw CvError::invalid_value("Calibration selected multiple smile nodes for " +
                                   pillar_text(pillar.first, pillar.second) + ": " + first + " and " +
                                   quote->identifier() +
                                   ". Set calibration_basket.strike to choose one strike rule per pillar: \"Atm\", "
                                   "{\"Absolute\": x} or {\"Relative\": x}");
    }
    const double value = quote->levels.value(level);
    CalibrationInstrumentType instrument = build_instrument(*quote, reference_date, level);
    const Date pillar_date = instrument.pillar_date();
    CalibrationInstrument built{std::move(*quote), std::move(instrument), value, pillar_date, level};
    if (taken != pillars.end()) {
      const auto k = static_cast<std::size_t>(taken - pillars.begin());
      instruments[k] = std::move(built);
      quoted_at_basket_strike[k] = true;
      continue;
    }
    pillars.push_back(pillar);
    quoted_at_basket_strike.push_back(at_basket_strike);
    instruments.push_back(std::move(built));
  }
  std::stable_sort(instruments.begin(), instruments.end(),
                   [](const CalibrationInstrument& a, const CalibrationInstrument& b) { return a.pillar < b.pillar; });
  return instruments;
}

double HullWhiteCalibration::price(const CalibrationInstrument& instrument, double factor_variance) const {
  const HullWhiteCalibrationParameters params = extract_calibration_params(instrument, reference_date, curve);
  const std::optional<double> accrual = caplet_accrual_of(instrument);
  const auto leg = accrual ? std::vector<std::pair<double, double>>{} : calibration_fixed_leg(instrument, reference_date);
  return model_price_at_variance(model.alpha, accrual, leg, params, curve, factor_variance).price;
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

Dual calibration_residual(double alpha, const CalibrationInstrument& instrument, Date reference_date,
                          const InterestRatesTermStructure<Dual>& curve, double factor_variance, const Dual& volatility,
                          double volatility_forward_slope) {
  const BasicHullWhiteCalibrationParameters<Dual> params =
      extract_calibration_params(instrument, reference_date, curve);
  const std::optional<double> accrual = caplet_accrual_of(instrument);
  const auto leg = accrual ? std::vector<std::pair<double, double>>{} : calibration_fixed_leg(instrument, reference_date);
  const Dual model = model_price_at_variance(alpha, accrual, leg, params, curve, factor_variance).price;
  // Where the smile key follows the forward, so does the volatility read there.
  const Dual& forward = params.forward_rate;
  const Dual read = volatility_forward_slope == 0.0
                        ? volatility
                        : Dual(volatility + (forward - forward.value()) * volatility_forward_slope);
  return model - market_price_on_tape(quote_volatility_type(instrument), params, read);
}

double HwCalibrationObjective::variance_slope(double factor_variance) const {
  return model_price_at_variance(model_.alpha, caplet_accrual_, fixed_leg_, params_, curve_, factor_variance)
      .variance_slope;
}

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
  std::vector<double> volatility_forward_slopes;
  quote_strikes.reserve(instruments.size());
  volatility_forward_slopes.reserve(instruments.size());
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
    // The key is the forward, an offset from it or neither: it moves by -1, 0 or 1 with it.
    const double key_by_forward = calibration_smile_key(quote_strikes.back(), details.strike, 1.0) -
                                  calibration_smile_key(quote_strikes.back(), details.strike, 0.0);
    double smile_slope = 0.0;
    if (key_by_forward != 0.0) {
      smile_slope = cube ? volatilities.require_cube(source.market_index)
                               .smile_slope(*details.option_expiry, *details.tenor, key)
                         : volatilities.require_surface(source.market_index).smile_slope(*details.option_expiry, key);
    }
    volatility_forward_slopes.push_back(key_by_forward * smile_slope);
  }
  calibrate_basket(*this, instruments, quote_strikes, volatility_forward_slopes, reference_date, curve);
}

void HullWhite::calibrate_to_instruments(std::span<const CalibrationInstrument> instruments, Date reference_date,
                                         const InterestRatesTermStructure<double>& curve) {
  std::vector<std::optional<Strike>> quote_strikes;
  quote_strikes.reserve(instruments.size());
  for (const CalibrationInstrument& instrument : instruments) quote_strikes.push_back(own_strike(instrument.quote.identifier()));
  // The volatilities are given, not read off a smile.
  const std::vector<double> volatility_forward_slopes(instruments.size(), 0.0);
  calibrate_basket(*this, instruments, quote_strikes, volatility_forward_slopes, reference_date, curve);
}

}  // namespace corvane
