/*
 * Values an equity forward by carrying the spot to delivery on one curve and discounting the
 * payoff on another, which may be the same object. The curves method gathers the spot and curves
 * for every handler, and the price template turns them into a value on doubles or on taped Duals.
 * The taped run stores its price, spot leaf and inputs on the state for handle_sensitivities,
 * which starts that run itself if needed. The fair rate comes from the same lookups but records
 * nothing.
 */
#include "pricers/equity/equity_forward_pricer.hpp"

#include <cmath>
#include <utility>
#include <vector>

#include "pricers/closedform/closed_form_evaluation.hpp"
#include "pricers/closedform/closed_form_reads.hpp"
#include "pricers/closedform/closed_form_sensitivities.hpp"
#include "ad/tape_scopes.hpp"
#include "instruments/product_checks.hpp"
#include "instruments/side.hpp"
#include "pricers/sensitivity_list.hpp"
#include "rates/ad_curve_element.hpp"
#include "utils/cv_error.hpp"

namespace corvane {

void EquityForwardPricer::validate_position(const EquityForwardTrade& trade, Date evaluation_date) const {
  const double notional = trade.notional();
  // The finiteness tests are needed beside the sign test because NaN < 0.0 is false. A zero
  // notional passes and gives a zero value; a zero strike passes here and is stopped by the next
  // check.
  if (!std::isfinite(trade.instrument().strike()) || !std::isfinite(notional) || notional < 0.0) {
    throw CvError::invalid_value("Equity forward requires a finite strike and finite non-negative notional");
  }
  // A forward made without its builder is held to the builder's rule.
  require_finite_positive(trade.instrument().strike(), "Strike");
  if (trade.instrument().delivery_date() < evaluation_date) {
    throw CvError::invalid_value("Equity forward delivery precedes the evaluation date");
  }
}

MarketIndex EquityForwardPricer::discount_index(const EquityForward& forward) const {
  return policy_ ? policy_->accept(forward) : forward.market_index();
}

std::optional<MarketDataRequest> EquityForwardPricer::market_data_request(const EquityForwardTrade& trade,
                                                                         Date evaluation_date) const {
  const EquityForward& forward = trade.instrument();
  const MarketIndex equity = forward.market_index();
  std::optional<MarketIndex> index = policy_ ? policy_->try_accept(forward) : equity;
  if (!index) return std::nullopt;
  // The curve under the equity index carries the forward where the context has one; no
  // quote builds one, so without it the forward carries on the curve that discounts it,
  // as an equity option's forward does. The dividend curve is optional likewise.
  std::vector<ConstructedElementRequest> elements;
  // When the policy names the equity index itself, the required discount curve below is already
  // this curve, so it is not asked for a second time as optional.
  if (*index != equity) elements.push_back({ConstructedElementKind::OptionalDiscountCurve, equity});
  elements.push_back({ConstructedElementKind::OptionalDividendCurve, equity});
  // Pushed last because the move empties index, which the comparison above still reads.
  elements.push_back({ConstructedElementKind::DiscountCurve, std::move(*index)});
  return MarketDataRequest()
      .with_equity_currency_request({equity, forward.currency()})
      .with_constructed_elements_request(std::move(elements))
      .with_fixings_request({{equity, evaluation_date, false}});
}

// Everything is looked up before a handler starts recording. The discount curve is required, while
// a missing equity or dividend curve comes back as null and is handled by fallback.
EquityForwardPricer::Curves EquityForwardPricer::curves(const EquityForwardTrade& trade,
                                                        const EquityForwardState& state) const {
  const EquityForward& forward = trade.instrument();
  const MarketIndex index = discount_index(forward);
  const MarketIndex& equity = forward.market_index();
  const double fixing = state.get_fixing(equity, state.evaluation_date());
  ADCurveElement& discount_curve = state.get_discount_curve_element(index).curve_mut();
  ADCurveElement* const equity_curve = state.find_discount_curve(equity);
  // Without an equity curve, carry and discount refer to one object, and price recognises that
  // case by comparing addresses.
  return {equity_curve != nullptr ? *equity_curve : discount_curve, discount_curve, state.find_dividend_curve(equity),
          fixing};
}

template <Scalar T>
T EquityForwardPricer::price(const EquityForwardTrade& trade, const Curves& curves, const T& spot) const {
  const EquityForward& forward = trade.instrument();
  const Date delivery = forward.delivery_date();
  const T carry_factor = read_discount_factor<T>(curves.carry, delivery);
  // On a shared curve the factor is read once and reused. Without dividends the value then reduces
  // to spot less the discounted strike, times the signed notional.
  const T discount_factor = &curves.carry == &curves.discount ? carry_factor
                                                                : read_discount_factor<T>(curves.discount, delivery);
  const T outright = curves.dividend != nullptr
                         ? T(spot * read_discount_factor<T>(*curves.dividend, delivery) / carry_factor)
                         : T(spot / carry_factor);
  // With spot 100, dividend factor 0.98, carry factor 0.95, discount factor 0.96, strike 101 and
  // notional 10, the outright is 103.16 and the value 0.96 * 2.158 * 10 = 20.72 long, or -20.72
  // short.
  return discount_factor * (outright - forward.strike()) * (trade.notional() * side_sign(trade.side()));
}

double EquityForwardPricer::handle_value(const EquityForwardTrade& trade, EquityForwardState& state) const {
  const Curves read = curves(trade, state);
  ValuationInputs inputs;
  inputs.add_curve(read.carry);
  inputs.add_curve(read.discount);
  if (read.dividend != nullptr) inputs.add_curve(*read.dividend);
  // Recording starts after the lookups, and both the spot and the curve pillars are taped before
  // price reads them; an input taped later would have no link to the price.
  ValuationRecording recording;
  Dual spot = Dual::constant(read.fixing);
  spot.put_on_tape();
  state.set_spot(spot);
  inputs.put_on_tape();
  const Dual price = this->price<Dual>(trade, read, spot);
  // The inputs and price are stored only once price has returned, so a price on the state comes
  // with the inputs it was computed from.
  state.set_inputs(std::move(inputs));
  state.set_price(price);
  return price.value();
}

double EquityForwardPricer::handle_plain_value(const EquityForwardTrade& trade, EquityForwardState& state) const {
  const Curves read = curves(trade, state);
  return price<double>(trade, read, read.fixing);
}

SensitivityMap EquityForwardPricer::handle_sensitivities(const EquityForwardTrade& trade,
                                                         EquityForwardState& state) const {
  // The adjoints need a taped price, which handle_plain_value does not leave behind, so the taped
  // valuation runs here when none is stored.
  if (!state.price()) handle_value(trade, state);
  return closed_form_sensitivities(
      state.price(), "Equity forward price was not recorded after valuation.", [&](SensitivityList& list) {
        if (!state.spot()) throw CvError::unexpected("Equity forward spot was not recorded for sensitivities");
        list.add_input(trade.instrument().market_index().to_string(), *state.spot());
        state.inputs().add_sensitivities(list);
      });
}

// Gives the strike at which the forward is worth zero: spot 100, dividend factor 0.98 and carry
// factor 0.95 give 103.16. The discount curve does not enter the formula, but curves still looks
// it up, so its errors and the policy's arise here too.
double EquityForwardPricer::handle_fair_rate(const EquityForwardTrade& trade, EquityForwardState& state) const {
  const Curves read = curves(trade, state);
  const Date delivery = trade.instrument().delivery_date();
  const double dividend = read.dividend != nullptr ? read.dividend->discount_factor(delivery).value() : 1.0;
  return read.fixing * dividend / read.carry.discount_factor(delivery).value();
}

EvaluationResults EquityForwardPricer::evaluate_requests(const EquityForwardTrade& trade,
                                                         std::span<const Request> requests,
                                                         const MarketDataProvider& provider) const {
  return evaluate_closed_form<EquityForwardState>(*this, trade, requests, provider, "Missing market data request");
}

}  // namespace corvane
