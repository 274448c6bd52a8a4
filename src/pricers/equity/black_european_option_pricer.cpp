#include "pricers/equity/black_european_option_pricer.hpp"

#include <utility>
#include <vector>

#include "models/brownian_motion.hpp"
#include "pricers/closedform/closed_form_evaluation.hpp"
#include "pricers/closedform/require_black_volatilities.hpp"
#include "ad/tape_scopes.hpp"
#include "pricers/sensitivity_list.hpp"
#include "rates/ad_curve_element.hpp"
#include "utils/cv_error.hpp"
#include "volatility/volatility_surface.hpp"

namespace corvane {
namespace {

double side_sign(Side side) { return side == Side::LongReceive ? 1.0 : -1.0; }

// The surface's key: the strike's own number (0 for ATM, the offset for a relative strike).
double surface_key(const Strike& strike) { return strike.kind() == StrikeKind::Atm ? 0.0 : strike.value(); }

// Absolute strikes as given; Atm and Relative against the forward (F, F + x).
double black_strike(const Strike& strike, double forward) {
  switch (strike.kind()) {
    case StrikeKind::Absolute: return strike.value();
    case StrikeKind::Atm: return forward;
    case StrikeKind::Relative: return strike.value() + forward;
  }
  return forward;
}

// The dividend curve of `index`, or none when the answer holds no dividend curve.
ADCurveElement* dividend_curve_of(const PricerState& state, const MarketIndex& index) {
  const auto& data = state.market_data();
  if (!data) return nullptr;
  const auto& curves = data->constructed_elements.dividend_curves;
  const auto found = curves.find(index);
  return found == curves.end() ? nullptr : &found->second.curve_mut();
}

}  // namespace

MarketIndex BlackEuropeanOptionPricer::discount_index(const EquityEuropeanOption& option) const {
  return policy_ ? policy_->accept(option) : option.market_index();
}

std::optional<MarketDataRequest> BlackEuropeanOptionPricer::market_data_request(const EquityEuropeanOptionTrade& trade,
                                                                               Date evaluation_date) const {
  const EquityEuropeanOption& option = trade.instrument();
  const MarketIndex& equity = option.market_index();
  std::optional<MarketIndex> index;
  try {
    index = discount_index(option);
  } catch (const CvError&) {
    return std::nullopt;
  }
  // Only the curve that discounts is asked for: the equity index's own curve is read only
  // when it is that curve, so a market without one still prices the option. The dividend
  // curve is optional: the context builds none, and the forward then carries at Q = 1, as
  // the equity forward's does.
  std::vector<ConstructedElementRequest> elements = {{ConstructedElementKind::DiscountCurve, std::move(*index)},
                                                     {ConstructedElementKind::OptionalDividendCurve, equity},
                                                     {ConstructedElementKind::VolatilitySurface, equity}};
  return MarketDataRequest()
      .with_constructed_elements_request(std::move(elements))
      .with_fixings_request({{equity, evaluation_date, false}});
}

double BlackEuropeanOptionPricer::handle_value(const EquityEuropeanOptionTrade& trade, EquityOptionState& state) const {
  const EquityEuropeanOption& option = trade.instrument();
  const MarketIndex index = discount_index(option);
  const MarketIndex& equity = option.market_index();
  const Date expiry = option.expiry_date();
  // A position held today is worth what today's market says, whenever it was dealt: the
  // clock and the spot are the evaluation date's, and the trade date plays no part.
  const Date today = state.evaluation_date();
  const double time = option.day_counter().year_fraction(today, expiry);
  // Before the curves are read: an expiry on or before the evaluation date is refused as
  // such, also when it lies before the curves' reference date.
  if (!(time > 0.0)) throw CvError::invalid_value("time to expiry must be positive");
  const double fixing = state.get_fixing(equity, today);
  ADCurveElement& discount_curve = state.get_discount_curve_element(index).curve_mut();
  ADCurveElement* const dividend_curve = dividend_curve_of(state, equity);
  ValuationInputs inputs;
  inputs.add_curve(discount_curve);
  if (dividend_curve != nullptr) inputs.add_curve(*dividend_curve);
  ValuationRecording recording;
  Dual spot = Dual::constant(fixing);
  spot.put_on_tape();
  state.set_spot(spot);
  inputs.put_on_tape();
  const Dual discount_factor = discount_curve.discount_factor(expiry);
  const Dual forward = dividend_curve != nullptr ? Dual(spot * dividend_curve->discount_factor(expiry) / discount_factor)
                                                 : Dual(spot / discount_factor);
  const double strike = black_strike(option.strike(), forward.value());
  if (!(strike > 0.0)) throw CvError::invalid_value("strike must be positive");
  VolatilitySurface& surface = state.get_volatility_surface_element(equity).surface_mut();
  require_black_volatilities(surface, "equity options");
  surface.put_pillars_on_tape();
  inputs.add_surface(surface);
  const Dual volatility = surface.volatility_from_date(expiry, surface_key(option.strike()));
  const Dual black = BrownianMotion::closed_form_price(forward, volatility, strike, time,
                                                       option.option_type() == OptionType::Call);
  const Dual price = black * discount_factor * (trade.notional() * side_sign(trade.side()));
  state.set_inputs(std::move(inputs));
  state.set_price(price);
  return price.value();
}

SensitivityMap BlackEuropeanOptionPricer::handle_sensitivities(const EquityEuropeanOptionTrade& trade,
                                                               EquityOptionState& state) const {
  if (!state.price()) {
    handle_value(trade, state);
    if (!state.price()) throw CvError::unexpected("State does not contain price, altough it was requested.");
  }
  const Dual& price = *state.price();
  if (!price.has_node()) throw CvError::node_not_indexed();
  price.backward_to_mark();
  if (!state.spot()) throw CvError::unexpected("Spot not recorded on state");
  SensitivityList exposures;
  exposures.add_input(trade.instrument().market_index().to_string(), *state.spot());
  state.inputs().add_exposures(exposures);
  return std::move(exposures).to_map();
}

EvaluationResults BlackEuropeanOptionPricer::evaluate_requests(const EquityEuropeanOptionTrade& trade,
                                                               std::span<const Request> requests,
                                                               const MarketDataProvider& provider) const {
  return evaluate_closed_form<EquityOptionState>(*this, trade, requests, provider, "Missing market data request");
}

}  // namespace corvane
