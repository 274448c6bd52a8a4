/*
 * Prices a European equity option in closed form, either on plain doubles or on taped Duals whose
 * adjoints then give the sensitivities. Both handlers go through setup, which checks the expiry
 * and looks up the spot and curves, and then through one price template, so both values follow the
 * same formula. handle_value leaves the taped price, the spot leaf and the inputs on the state;
 * handle_sensitivities reads them back and runs the valuation itself when no price is there. The
 * market data request has to name whatever setup and price look up later.
 */
#include "pricers/equity/black_european_option_pricer.hpp"

#include <utility>
#include <vector>

#include "pricers/closedform/option_prices.hpp"
#include "pricers/closedform/closed_form_evaluation.hpp"
#include "pricers/closedform/closed_form_reads.hpp"
#include "pricers/closedform/closed_form_sensitivities.hpp"
#include "pricers/closedform/require_black_volatilities.hpp"
#include "ad/tape_scopes.hpp"
#include "instruments/side.hpp"
#include "pricers/sensitivity_list.hpp"
#include "rates/ad_curve_element.hpp"
#include "utils/cv_error.hpp"
#include "volatility/strike_on_smile.hpp"
#include "volatility/volatility_surface.hpp"

namespace corvane {
namespace {

}  // namespace

// Uses accept, so a refusal surfaces as the policy's own error, where market_data_request uses
// try_accept and returns an empty request instead.
MarketIndex BlackEuropeanOptionPricer::discount_index(const EquityEuropeanOption& option) const {
  return policy_ ? policy_->accept(option) : option.market_index();
}

std::optional<MarketDataRequest> BlackEuropeanOptionPricer::market_data_request(const EquityEuropeanOptionTrade& trade,
                                                                               Date evaluation_date) const {
  const EquityEuropeanOption& option = trade.instrument();
  // The optional below holds an index of its own, so moving it into the element list leaves equity
  // usable for the currency and fixing requests.
  const MarketIndex& equity = option.market_index();
  std::optional<MarketIndex> index = policy_ ? policy_->try_accept(option) : option.market_index();
  if (!index) return std::nullopt;
  // Only the curve that discounts is asked for: the equity index's own curve is read only
  // when it is that curve, so a market without one still prices the option. The dividend
  // curve is optional: the context builds none, and the forward then carries at Q = 1, as
  // the equity forward's does.
  std::vector<ConstructedElementRequest> elements = {{ConstructedElementKind::DiscountCurve, std::move(*index)},
                                                     {ConstructedElementKind::OptionalDividendCurve, equity},
                                                     {ConstructedElementKind::VolatilitySurface, equity}};
  return MarketDataRequest()
      .with_equity_currency_request({equity, option.currency()})
      .with_constructed_elements_request(std::move(elements))
      .with_fixings_request({{equity, evaluation_date, false}});
}

// The order of the steps fixes which error is seen first: the policy's, then the expiry's, the
// missing fixing's and last the discount curve's. The result borrows the curves, so it must not
// outlive the market data behind the state.
BlackEuropeanOptionPricer::Setup BlackEuropeanOptionPricer::setup(const EquityEuropeanOptionTrade& trade,
                                                                   const EquityOptionState& state) const {
  const EquityEuropeanOption& option = trade.instrument();
  const MarketIndex index = discount_index(option);
  const MarketIndex& equity = option.market_index();
  // A position held today is worth what today's market says, whenever it was dealt: the
  // clock and the spot are the evaluation date's, and the trade date plays no part.
  const Date today = state.evaluation_date();
  // An expiry on the evaluation date gives 0, which the negated test below refuses together with
  // negative values and NaN.
  const double time = option.day_counter().year_fraction(today, option.expiry_date());
  // Before the curves are read: an expiry on or before the evaluation date is refused as
  // such, also when it lies before the curves' reference date.
  if (!(time > 0.0)) throw CvError::invalid_value("time to expiry must be positive");
  const double fixing = state.get_fixing(equity, today);
  ADCurveElement& discount_curve = state.get_discount_curve_element(index).curve_mut();
  return {discount_curve, state.find_dividend_curve(equity), fixing, time};
}

template <Scalar T, class SurfaceRead>
T BlackEuropeanOptionPricer::price(const EquityEuropeanOptionTrade& trade, const EquityOptionState& state,
                                   const Setup& setup, const T& spot, SurfaceRead&& surface_read) const {
  const EquityEuropeanOption& option = trade.instrument();
  const MarketIndex& equity = option.market_index();
  const Date expiry = option.expiry_date();
  const T discount_factor = read_discount_factor<T>(setup.discount_curve, expiry);
  // With spot 100, dividend factor 0.98 and discount factor 0.95 the forward is 100 * 0.98 / 0.95
  // = 103.16; without a dividend curve it is 100 / 0.95 = 105.26.
  const T forward = setup.dividend_curve != nullptr
                        ? T(spot * read_discount_factor<T>(*setup.dividend_curve, expiry) / discount_factor)
                        : T(spot / discount_factor);
  const Strike& rule = option.strike();
  // A relative strike of 5 on a forward of 103.16 becomes 108.16. It is kept as T because an
  // at-the-money or relative strike moves with the forward and so carries derivatives to the spot
  // and the curves.
  const T strike = rule_strike(rule, RelativeStrike::AddedToForward, forward);
  // A relative strike can fall below zero, such as -110 on a forward of 103.16; the negated test
  // also stops NaN.
  if (!(value(strike) > 0.0)) throw CvError::invalid_value("strike must be positive");
  VolatilitySurface& surface = state.get_volatility_surface_element(equity).surface_mut();
  require_black_volatilities(surface, "equity options");
  // Must come before read_volatility: a volatility read from pillars not yet on the tape would
  // have no link to them, and their sensitivities would be lost.
  surface_read(surface);
  const T key = smile_key(rule, RelativeStrike::AddedToForward, forward, strike, surface.smile_keying());
  const T volatility = read_volatility<T>(surface, expiry, key);
  const T black = black_price<T>(forward, volatility, strike, setup.time, option.option_type() == OptionType::Call);
  // The Black value is undiscounted until here. A Black value of 8 with discount factor 0.95 and
  // notional 10 gives 76 long and -76 short.
  return black * discount_factor * (trade.notional() * side_sign(trade.side()));
}

double BlackEuropeanOptionPricer::handle_value(const EquityEuropeanOptionTrade& trade, EquityOptionState& state) const {
  const Setup objects = setup(trade, state);
  ValuationInputs inputs;
  inputs.add_curve(objects.discount_curve);
  if (objects.dividend_curve != nullptr) inputs.add_curve(*objects.dividend_curve);
  ValuationRecording recording;
  Dual spot = Dual::constant(objects.fixing);
  spot.put_on_tape();
  // Stored after put_on_tape because the state keeps a copy, and that copy needs the tape node for
  // its adjoint to be read later.
  state.set_spot(spot);
  // The curve pillars go on the tape before price reads any discount factor, for the same reason
  // as the spot.
  inputs.put_on_tape();
  // The surface joins the inputs only here because price looks it up after the strike check. Its
  // pillars are taped by hand since inputs.put_on_tape has already run.
  const Dual price = this->price<Dual>(trade, state, objects, spot, [&](VolatilitySurface& surface) {
    surface.put_pillars_on_tape();
    inputs.add_surface(surface);
  });
  // Reached only when price has returned, so a valuation that throws stores neither new inputs nor
  // a new price.
  state.set_inputs(std::move(inputs));
  state.set_price(price);
  return price.value();
}

// The empty callback leaves the surface off the tape. As no price is stored, a later
// handle_sensitivities on the same state runs handle_value first.
double BlackEuropeanOptionPricer::handle_plain_value(const EquityEuropeanOptionTrade& trade,
                                                     EquityOptionState& state) const {
  const Setup objects = setup(trade, state);
  return price<double>(trade, state, objects, objects.fixing, [](VolatilitySurface&) {});
}

SensitivityMap BlackEuropeanOptionPricer::handle_sensitivities(const EquityEuropeanOptionTrade& trade,
                                                               EquityOptionState& state) const {
  // A price already on the state is reused, so asking for value and sensitivities together needs
  // one taped valuation.
  if (!state.price()) handle_value(trade, state);
  return closed_form_sensitivities(
      state.price(), "State does not contain price, altough it was requested.", [&](SensitivityList& list) {
        if (!state.spot()) throw CvError::unexpected("Spot not recorded on state");
        list.add_input(trade.instrument().market_index().to_string(), *state.spot());
        state.inputs().add_sensitivities(list);
      });
}

EvaluationResults BlackEuropeanOptionPricer::evaluate_requests(const EquityEuropeanOptionTrade& trade,
                                                               std::span<const Request> requests,
                                                               const MarketDataProvider& provider) const {
  return evaluate_closed_form<EquityOptionState>(*this, trade, requests, provider, "Missing market data request");
}

}  // namespace corvane
