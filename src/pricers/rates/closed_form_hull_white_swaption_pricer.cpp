#include "pricers/rates/closed_form_hull_white_swaption_pricer.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "indices/market_element.hpp"
#include "indices/rate_index_details.hpp"
#include "math/probability/norm_cdf.hpp"
#include "rates/ad_curve_element.hpp"
#include "rates/reclocked_curve.hpp"
#include "utils/cv_error.hpp"
#include "utils/json_errors.hpp"
#include "ad/tape_scopes.hpp"

namespace corvane {

namespace {

// Below this mean reversion (1 - e^(-ax))/a is its limit x: the exponential form has lost
// its digits long before a reaches 0, where it is 0/0.
constexpr double kSmallAlpha = 1e-12;
// One day as a year fraction: the step of the forward-difference instantaneous forward.
constexpr double kForwardStep = 1.0 / 365.0;

bool contains(std::span<const Request> requests, Request kind) {
  return std::find(requests.begin(), requests.end(), kind) != requests.end();
}

void check_alpha(double alpha) {
  if (!(std::isfinite(alpha) && alpha > 0.0)) throw CvError::invalid_value("Hull-White alpha must be finite and positive");
}

void check_fixed_sigma(const GaussianParameterSource& source) {
  const GaussianRateModelParameters* fixed = source.fixed_parameters();
  if (fixed == nullptr) return;
  if (!std::isfinite(fixed->sigma) || fixed->sigma < 0.0) {
    throw CvError::invalid_value("Gaussian short-rate sigma must be finite and non-negative, got " +
                                 json_float_text(fixed->sigma));
  }
}

// (1 - e^(-a x)) / a, continuous in a down to 0.
double b_function(double alpha, double x) {
  if (std::fabs(alpha) < kSmallAlpha) return x;
  return -std::expm1(-alpha * x) / alpha;
}


// The fixed coupons of the underlying's first leg, its fixed leg, in leg order.
std::vector<const FixedRateCoupon<Dual>*> fixed_coupons(const EuropeanSwaption& swaption) {
  const std::span<const Leg<Dual>> legs = swaption.underlying().legs();
  std::vector<const FixedRateCoupon<Dual>*> coupons;
  if (!legs.empty()) {
    coupons.reserve(legs.front().cashflows().size());
    for (const CashflowType<Dual>& cashflow : legs.front().cashflows()) {
      if (const auto* coupon = cashflow.get_if<FixedRateCoupon<Dual>>()) coupons.push_back(coupon);
    }
  }
  if (coupons.empty()) throw CvError::invalid_value("Swaption underlying fixed leg has no coupons");
  return coupons;
}

// V = integral over [0, T0] of sigma(u)^2 e^(-2a(T0 - u)) du for the piecewise-constant
// schedule; the first piece counts from 0 whatever its start.
Dual short_rate_variance(std::span<const std::pair<double, Dual>> schedule, double alpha, double expiry_time) {
  Dual variance = Dual::constant(0.0);
  for (std::size_t k = 0; k < schedule.size(); ++k) {
    const double lower = k == 0 ? 0.0 : std::max(schedule[k].first, 0.0);
    double upper = expiry_time;
    if (k + 1 < schedule.size() && !std::isnan(schedule[k + 1].first)) upper = std::min(expiry_time, schedule[k + 1].first);
    if (lower >= upper) continue;
    const double weight = alpha < kSmallAlpha ? upper - lower
                                              : std::exp(-2.0 * alpha * (expiry_time - upper)) *
                                                    (-std::expm1(-2.0 * alpha * (upper - lower))) / (2.0 * alpha);
    const Dual& sigma = schedule[k].second;
    variance = variance + sigma * sigma * weight;
  }
  return variance;
}

// What the model reads of the pricer's market data.
HullWhiteMarketData model_market(const MarketData& market) {
  return {market.calibration_quotes ? &*market.calibration_quotes : nullptr,
          market.constructed_elements.discount_curves, market.constructed_elements.volatility_elements(),
          market.quote_level};
}

}  // namespace

ClosedFormHullWhiteSwaptionPricer ClosedFormHullWhiteSwaptionPricer::from_configuration(
    const PricerConfiguration& configuration, const MarketIndex& index) {
  if (configuration.instrument_type != InstrumentType::EuropeanSwaption ||
      configuration.pricer.kind() != PricerKind::HullWhiteClosedForm) {
    throw CvError::invalid_value("EuropeanSwaption requires HullWhiteClosedForm");
  }
  const ModelConfiguration* model = configuration.model(index);
  const ModelConfiguration::HullWhite* hull_white = model != nullptr ? model->hull_white() : nullptr;
  if (hull_white == nullptr) {
    throw CvError::invalid_value("EuropeanSwaption requires a HullWhite model for " + index.to_string());
  }
  check_alpha(hull_white->alpha);
  check_fixed_sigma(hull_white->parameter_source);
  return ClosedFormHullWhiteSwaptionPricer(hull_white->parameter_source, hull_white->alpha);
}

std::optional<MarketDataRequest> ClosedFormHullWhiteSwaptionPricer::market_data_request(
    const EuropeanSwaptionTrade& position) const {
  const EuropeanSwaption& swaption = position.instrument();
  std::vector<ConstructedElementRequest> elements{{ConstructedElementKind::DiscountCurve, swaption.market_index()}};
  if (policy_) request_discount_curves(elements, policy_->curves_for(swaption));
  MarketDataRequest request;
  if (const ModelCalibrationConfiguration* calibration = parameter_source_.calibration()) {
    const MarketIndex& source_index = calibration->source.market_index;
    elements.push_back({calibration->source.kind == CalibrationSourceKind::Surface
                            ? ConstructedElementKind::VolatilitySurface
                            : ConstructedElementKind::VolatilityCube,
                        source_index});
    request_discount_curves(elements, std::span<const MarketIndex>(&source_index, 1));
    request = std::move(request).with_calibration_request(*calibration);
  }
  return std::move(request).with_constructed_elements_request(std::move(elements));
}

EvaluationResults ClosedFormHullWhiteSwaptionPricer::evaluate_requests(const EuropeanSwaptionTrade& position,
                                                                       std::span<const Request> requests,
                                                                       const MarketDataProvider& provider) const {
  const std::optional<MarketDataRequest> request = market_data_request(position);
  if (!request) throw CvError::invalid_value("Missing market data request");
  HullWhiteSwaptionState state(provider.handle_request(*request));
  EvaluationResults results(position.instrument().identifier(), provider.evaluation_date());
  const bool value = contains(requests, Request::Value);
  if (contains(requests, Request::Sensitivities)) {
    const double price = handle_value(position, state);
    if (value) results.price = price;
    results.sensitivities = handle_sensitivities(position, state);
  } else if (value) {
    // Nothing sweeps this valuation: the same arithmetic with recording off gives the same
    // value and leaves the tape as it was.
    const HullWhiteParameters<double> model = resolve_model(position, state);
    const RecordingOff recording_off;
    results.price = value_on_tape(position, state, model).value();
  }
  return results;
}

double ClosedFormHullWhiteSwaptionPricer::handle_value(const EuropeanSwaptionTrade& position,
                                                       HullWhiteSwaptionState& state) const {
  // The model is checked and calibrated before the tape is touched: a refused one leaves
  // it as it was.
  const HullWhiteParameters<double> model = resolve_model(position, state);
  ValuationRecording recording;
  const Dual price = value_on_tape(position, state, model);
  state.set_price(price);
  return price.value();
}

HullWhiteParameters<double> ClosedFormHullWhiteSwaptionPricer::resolve_model(const EuropeanSwaptionTrade& position,
                                                                             const HullWhiteSwaptionState& state) const {
  check_alpha(alpha_);
  check_fixed_sigma(parameter_source_);
  if (!state.market_data()) throw CvError::value_not_set("Swaption market data");
  HullWhiteParameters<double> model(ModelConfiguration(ModelConfiguration::HullWhite{alpha_, parameter_source_}));
  model.resolve_calibration(model_market(*state.market_data()), position.instrument().market_index());
  return model;
}

Dual ClosedFormHullWhiteSwaptionPricer::value_on_tape(const EuropeanSwaptionTrade& position,
                                                      HullWhiteSwaptionState& state,
                                                      const HullWhiteParameters<double>& model) const {
  const EuropeanSwaption& swaption = position.instrument();
  const MarketIndex& index = swaption.market_index();
  state.put_pillars_on_tape();
  // The calibrated sigmas read the curve and volatility pillars just put on the tape.
  const HullWhiteParameters<Dual> parameters = model.ad_parameters(model_market(*state.market_data()));

  const MarketIndex discount_index = policy_ ? policy_->accept(swaption) : index;
  const ADCurveElement& forward_curve = state.get_discount_curve_element(index).curve();
  const Date reference = forward_curve.reference_date();
  // Only a rate index has a swaption; the curve always names the day counter of its times.
  index.rate_index_details();
  // A calibrated sigma brings its clock, a fixed one is read on the curve's. The curve is
  // read on the model's clock, so that a model time reads the curve on the day it stands for.
  const DayCounter time_day_counter = parameters.day_counter().value_or(forward_curve.day_counter());
  const ReclockedCurve<Dual> model_curve(forward_curve, time_day_counter);

  const Date expiry = swaption.expiry_date();
  const double expiry_time = time_day_counter.year_fraction(reference, expiry);
  if (expiry_time < 0.0) {
    throw CvError::invalid_value("Swaption expiry " + expiry.to_string() + " is before curve reference date " +
                                 reference.to_string());
  }
  const Dual variance = short_rate_variance(parameters.sigma_schedule(), alpha_, expiry_time);
  const Dual deviation = variance.value() > 0.0 ? Dual(sqrt(variance)) : Dual::constant(0.0);

  const std::vector<const FixedRateCoupon<Dual>*> coupons = fixed_coupons(swaption);
  const Dual discount_expiry_by_time = model_curve.discount_factor_from_time(expiry_time);
  const Dual discount_after_step = model_curve.discount_factor_from_time(expiry_time + kForwardStep);
  const Dual forward_rate = -log(discount_after_step / discount_expiry_by_time) / kForwardStep;
  const double strike = swaption.strike();
  std::vector<JamshidianTerm> terms;
  terms.reserve(coupons.size());
  for (std::size_t i = 0; i < coupons.size(); ++i) {
    const FixedRateCoupon<Dual>& coupon = *coupons[i];
    const Date payment = coupon.payment_date();
    if (!(expiry < payment)) {
      throw CvError::invalid_value("Swaption fixed-leg payment " + payment.to_string() + " must be after expiry " +
                                   expiry.to_string());
    }
    const double accrual = coupon.rate().rate_definition().day_counter().year_fraction(coupon.accrual_start_date(),
                                                                                       coupon.accrual_end_date());
    const double amount = i + 1 < coupons.size() ? accrual * strike : std::fma(accrual, strike, 1.0);
    const double payment_time = time_day_counter.year_fraction(reference, payment);
    const double b = b_function(alpha_, payment_time - expiry_time);
    const Dual discount_payment_by_time = model_curve.discount_factor_from_time(payment_time);
    const Dual a = exp(log(discount_payment_by_time / discount_expiry_by_time) + forward_rate * b -
                       variance * (b * b / 2.0));
    terms.push_back({amount, b, a, forward_curve.discount_factor(payment), payment});
  }

  const double critical_rate = find_critical_rate(terms);
  const Dual critical_rate_ad = implicit_critical_rate(terms, critical_rate);
  const Dual discount_expiry = forward_curve.discount_factor(expiry);
  const ADCurveElement* discount_curve =
      discount_index == index ? nullptr : &state.get_discount_curve_element(discount_index).curve();

  Dual total = Dual::constant(0.0);
  for (const JamshidianTerm& term : terms) {
    const Dual bond_strike = term.a_factor * exp(critical_rate_ad * (-term.b_factor));
    const Dual sigma_p = deviation * term.b_factor;
    Dual option = bond_option(swaption.swaption_type(), sigma_p, bond_strike, discount_expiry,
                              term.payment_discount_factor);
    if (discount_curve != nullptr) {
      option = option * discount_curve->discount_factor(term.payment_date) / term.payment_discount_factor;
    }
    total = total + option * term.amount;
  }
  const Dual price = total * (position.notional() * side_sign(position.side()));
  if (!std::isfinite(price.value())) {
    throw CvError::solver("Hull-White swaption price is not finite: " + json_float_text(price.value()));
  }
  return price;
}

SensitivityMap ClosedFormHullWhiteSwaptionPricer::handle_sensitivities(const EuropeanSwaptionTrade& position,
                                                                       HullWhiteSwaptionState& state) const {
  if (!state.price()) {
    handle_value(position, state);
    if (!state.price()) throw CvError::unexpected("State does not contain price after value computation");
  }
  const Dual& price = *state.price();
  // A price without a node is a constant: every bond option at an intrinsic value of 0
  // (a zero sigma out of the money). It moves with no input, so each pillar reports 0
  // rather than the valuation failing.
  const bool moves = price.has_node();
  if (moves) price.backward_to_mark();
  const auto add_curve_sensitivities = [&](const ADCurveElement& curve, std::vector<double>& out) {
    if (moves) {
      curve.add_pillar_sensitivities(out);
    } else if (const std::vector<std::string>* labels = curve.pillar_label_list()) {
      out.resize(out.size() + labels->size(), 0.0);
    }
  };
  if (!state.market_data()) throw CvError::value_not_set("Swaption market data");
  const ConstructedElementStore& elements = state.market_data()->constructed_elements;

  std::vector<std::string> keys;
  std::vector<double> sensitivities;
  // One curve with distinct labels and nothing else, the usual fixed-sigma case, is already
  // in the order aggregate would give once read in its sorted label order; each sum is 0.0
  // plus the one entry, as aggregate adds it.
  if (elements.discount_curves.size() == 1 && elements.volatility_surfaces.empty() &&
      elements.volatility_cubes.empty()) {
    const ADCurveElement& curve = elements.discount_curves.begin()->second.curve();
    const std::vector<std::string>* labels = curve.pillar_label_list();
    if (labels != nullptr && curve.labels_distinct()) {
      add_curve_sensitivities(curve, sensitivities);
      std::vector<double> sorted;
      keys.reserve(sensitivities.size());
      sorted.reserve(sensitivities.size());
      for (const std::size_t i : curve.sorted_label_order()) {
        if (i >= sensitivities.size()) continue;
        keys.push_back((*labels)[i]);
        sorted.push_back(0.0 + sensitivities[i]);
      }
      return SensitivityMap().with_instrument_keys(std::move(keys)).with_values(std::move(sorted));
    }
  }
  for (const DiscountCurveElement* element : sorted_elements(elements.discount_curves)) {
    const ADCurveElement& curve = element->curve();
    const std::vector<std::string>* labels = curve.pillar_label_list();
    if (labels == nullptr) continue;
    const std::size_t before = sensitivities.size();
    add_curve_sensitivities(curve, sensitivities);
    const std::size_t count = sensitivities.size() - before;
    keys.insert(keys.end(), labels->begin(), labels->begin() + static_cast<std::ptrdiff_t>(count));
  }
  const auto add_pillars = [&](const Pillars& market_object) {
    const auto pillars = market_object.pillars();
    if (!pillars) return;
    for (const auto& [label, pillar] : *pillars) {
      if (!pillar.has_node()) throw CvError::node_not_indexed();
      keys.push_back(label);
      sensitivities.push_back(moves ? v_part(pillar.adjoint()) : 0.0);
    }
  };
  for (const VolatilitySurfaceElement* element : sorted_elements(elements.volatility_surfaces)) {
    add_pillars(element->surface());
  }
  for (const VolatilityCubeElement* element : sorted_elements(elements.volatility_cubes)) add_pillars(element->cube());
  return SensitivityMap().with_instrument_keys(std::move(keys)).with_values(std::move(sensitivities)).aggregate();
}

double ClosedFormHullWhiteSwaptionPricer::find_critical_rate(std::span<const JamshidianTerm> terms) {
  if (terms.empty()) throw CvError::unexpected("Could not bracket the Hull-White critical short rate");
  // c_i a_i once: the sum is evaluated some hundred times.
  std::vector<std::pair<double, double>> weights;
  weights.reserve(terms.size());
  for (const JamshidianTerm& term : terms) weights.emplace_back(term.amount * term.a_factor.value(), term.b_factor);
  const auto bond_sum = [&](double r) {
    double sum = 0.0;
    for (const auto& [weight, b] : weights) sum += weight * std::exp(-b * r);
    return sum;
  };
  // A NaN sum counts as on the wrong side at either end, so it never passes as a bracket.
  double lo = -0.5;
  for (int i = 0; i < 60 && !(bond_sum(lo) >= 1.0); ++i) lo *= 2.0;
  double hi = 0.5;
  for (int i = 0; i < 60 && !(bond_sum(hi) <= 1.0); ++i) hi *= 2.0;
  if (!(bond_sum(lo) >= 1.0) || !(bond_sum(hi) <= 1.0)) {
    throw CvError::unexpected("Could not bracket the Hull-White critical short rate");
  }
  constexpr double kHalfMax = 8.988465674311579e307;
  const auto midpoint = [&](double a, double b) {
    return std::fabs(a) > kHalfMax || std::fabs(b) > kHalfMax ? a * 0.5 + b * 0.5 : (a + b) * 0.5;
  };
  for (int i = 0; i < 200; ++i) {
    const double mid = midpoint(lo, hi);
    // Once the bracket holds two neighbouring doubles every further step keeps it as it
    // is, so stopping here gives the same root as the full 200 steps.
    if (mid == lo || mid == hi) break;
    if (bond_sum(mid) > 1.0) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  const double root = midpoint(lo, hi);
  if (!std::isfinite(root)) throw CvError::solver("Hull-White critical short rate is not finite");
  return root;
}

Dual ClosedFormHullWhiteSwaptionPricer::implicit_critical_rate(std::span<const JamshidianTerm> terms,
                                                              double critical_rate) {
  // F(r) = sum c_i A_i e^(-B_i r) - 1 vanishes at r*, so r* moves with the A_i as
  // dr* = -dF / F'(r*). F is recorded with r* held plain, F' is a plain slope: the one
  // Newton step r* - F/F' then has the value of the full implicit form and its derivatives
  // to every input of the A_i, without a node for the slope's own dependence, which F
  // (zero at the root up to rounding) would multiply away.
  Dual residual = Dual::constant(-1.0);
  double slope = 0.0;
  for (const JamshidianTerm& term : terms) {
    const double discount = std::exp(-term.b_factor * critical_rate);
    residual = residual + term.a_factor * (term.amount * discount);
    slope -= term.a_factor.value() * discount * (term.amount * term.b_factor);
  }
  if (!std::isfinite(slope) || !std::isfinite(residual.value())) {
    throw CvError::solver("Hull-White critical-rate derivative is not finite");
  }
  if (std::fabs(slope) < 1e-14) throw CvError::unexpected("Hull-White critical-rate derivative is zero");
  return critical_rate - residual / slope;
}

Dual ClosedFormHullWhiteSwaptionPricer::bond_option(SwaptionType type, const Dual& sigma_p, const Dual& strike,
                                                    const Dual& discount_expiry, const Dual& discount_payment) {
  const Dual struck = strike * discount_expiry;
  if (sigma_p.value() <= 1e-12) {
    const Dual intrinsic = type == SwaptionType::Receiver ? Dual(discount_payment - struck) : Dual(struck - discount_payment);
    return intrinsic.value() > 0.0 ? intrinsic : Dual::constant(0.0);
  }
  const Dual d1 = (log(discount_payment / struck) + sigma_p * sigma_p / 2.0) / sigma_p;
  const Dual d2 = d1 - sigma_p;
  if (type == SwaptionType::Receiver) return discount_payment * norm_cdf(d1) - struck * norm_cdf(d2);
  return struck * norm_cdf(Dual(-d2)) - discount_payment * norm_cdf(Dual(-d1));
}

}  // namespace corvane
