#include "pricers/fx/fx_forward_pricer.hpp"

#include <utility>
#include <vector>

#include "pricers/closedform/closed_form_evaluation.hpp"
#include "pricers/closedform/closed_form_reads.hpp"
#include "pricers/closedform/closed_form_sensitivities.hpp"
#include "pricers/fx/collateral_conversion.hpp"
#include "ad/tape_scopes.hpp"
#include "instruments/side.hpp"
#include "pricers/sensitivity_list.hpp"
#include "quotes/fx_store.hpp"
#include "rates/ad_curve_element.hpp"
#include "rates/bootstrapping/currency_discountable.hpp"
#include "utils/cv_error.hpp"
#include "utils/number_text.hpp"

namespace corvane {
namespace {

// Forward points are quoted on top of the spot of the day a forward is dealt, so the
// contract rate of a forward given by points alone is known only when that day is the
// evaluation date, whose spot the market holds. For one dealt on another day that spot is
// not in the market, and today's spot in its place would misstate the contract by however
// far the spot has moved since.
void require_contract_rate(const FxForwardTrade& trade, Date evaluation_date) {
  const FxForward& forward = trade.instrument();
  if (forward.forward_price()) return;
  if (!forward.forward_points()) {
    throw CvError::invalid_value("FX forward " + forward.identifier() + " has neither a forward price nor forward points");
  }
  if (trade.trade_date() != evaluation_date) {
    throw CvError::invalid_value("FX forward " + forward.identifier() + " is given by forward points alone and was traded on " +
                                 trade.trade_date().to_string() + ", not on the evaluation date " +
                                 evaluation_date.to_string() +
                                 ": the spot its points apply to is unknown, so give its outright forward price");
  }
}

// K: the outright price, else spot plus points (require_contract_rate has passed). A
// contract rate is fixed once dealt, so it is a constant equal to today's spot plus the
// points, not a function of the spot input: moving the spot afterwards moves the forward F
// and leaves K where it was, and the sensitivities are those of the same contract given by
// its outright price. Points may take either sign, but the rate they make is a price as an
// outright one is, and refused as one would be when it is not positive.
double contract_rate(const FxForward& forward, double spot) {
  if (const auto& price = forward.forward_price()) return *price;
  const double points = *forward.forward_points();
  const double rate = spot + points;
  if (!(rate > 0.0)) {
    throw CvError::invalid_value("FX forward " + forward.identifier() + " is given by forward points " +
                                 json_float_text(points) + ", which on the " +
                                 fx_pillar_label(forward.base_currency(), forward.quote_currency()) + " spot " +
                                 json_float_text(spot) +
                                 " make a contract rate that is not positive: give forward points above " +
                                 json_float_text(-spot) + ", or the contract rate as forward_price");
  }
  return rate;
}

// s N (F - K) DF_quote over the two curves, in the quote currency, then in the collateral
// currency where the quote currency is discounted on another's collateral curve.
template <Scalar T>
T forward_value(const FxForwardTrade& trade, const FxForwardState& state, const ADCurveElement& base_curve,
                const ADCurveElement& quote_curve, std::optional<Currency> collateral) {
  const FxForward& forward = trade.instrument();
  const Date delivery = forward.delivery_date();
  const T base_factor = read_discount_factor<T>(base_curve, delivery);
  const T quote_factor = read_discount_factor<T>(quote_curve, delivery);
  const T spot = read_as<T>(state.get_exchange_rate(forward.base_currency(), forward.quote_currency()));
  const T outright = spot * base_factor / quote_factor;
  const T in_quote =
      side_sign(trade.side()) * trade.notional() * (outright - contract_rate(forward, value(spot))) * quote_factor;
  return in_collateral_currency<T>(in_quote, forward.quote_currency(), collateral, state);
}

}  // namespace

std::optional<MarketDataRequest> FxForwardPricer::market_data_request(const FxForwardTrade& trade) const {
  if (!policy_) return std::nullopt;
  const FxForward& forward = trade.instrument();
  std::vector<ConstructedElementRequest> elements;
  std::optional<Currency> collateral;
  for (const Currency currency : {forward.base_currency(), forward.quote_currency()}) {
    std::optional<MarketIndex> index = policy_->try_accept(CurrencyDiscountable(currency));
    if (!index) continue;  // the valuation asks again and reports the refusal
    if (currency == forward.quote_currency()) collateral = conversion_currency(*index);
    const ConstructedElementRequest curve{ConstructedElementKind::DiscountCurve, std::move(*index)};
    if (elements.empty() || elements.front() != curve) elements.push_back(curve);
  }
  return MarketDataRequest()
      .with_constructed_elements_request(std::move(elements))
      .with_fx_request(fx_product_rates(forward.base_currency(), forward.quote_currency(), collateral));
}

std::pair<MarketIndex, MarketIndex> FxForwardPricer::discount_indices(const FxForward& forward) const {
  if (!policy_) throw CvError::invalid_value("Discount policy required for FX forward pricing");
  MarketIndex base = policy_->accept(CurrencyDiscountable(forward.base_currency()));
  return {std::move(base), policy_->accept(CurrencyDiscountable(forward.quote_currency()))};
}

Dual FxForwardPricer::outright_forward(const FxForward& forward, const ADCurveElement& base_curve,
                                       const ADCurveElement& quote_curve, const FxForwardState& state) const {
  const Date delivery = forward.delivery_date();
  const Dual base_factor = base_curve.discount_factor(delivery);
  const Dual quote_factor = quote_curve.discount_factor(delivery);
  const Dual spot = state.get_exchange_rate(forward.base_currency(), forward.quote_currency());
  return spot * base_factor / quote_factor;
}

double FxForwardPricer::handle_value(const FxForwardTrade& trade, FxForwardState& state) const {
  const FxForward& forward = trade.instrument();
  require_contract_rate(trade, state.evaluation_date());
  const auto [base_index, quote_index] = discount_indices(forward);
  ADCurveElement& base_curve = state.get_discount_curve_element(base_index).curve_mut();
  ADCurveElement& quote_curve = state.get_discount_curve_element(quote_index).curve_mut();
  ValuationInputs curves;
  curves.add_curve(base_curve);
  curves.add_curve(quote_curve);
  ValuationRecording recording;
  curves.put_on_tape();
  state.put_fx_rates_on_tape();
  const Dual value = forward_value<Dual>(trade, state, base_curve, quote_curve, conversion_currency(quote_index));
  state.set_curves(std::move(curves));
  state.set_value(value);
  return value.value();
}

double FxForwardPricer::handle_plain_value(const FxForwardTrade& trade, FxForwardState& state) const {
  require_contract_rate(trade, state.evaluation_date());
  const auto [base_index, quote_index] = discount_indices(trade.instrument());
  const ADCurveElement& base_curve = state.get_discount_curve_element(base_index).curve();
  return forward_value<double>(trade, state, base_curve, state.get_discount_curve_element(quote_index).curve(),
                               conversion_currency(quote_index));
}

double FxForwardPricer::handle_fair_rate(const FxForwardTrade& trade, FxForwardState& state) const {
  const auto [base_index, quote_index] = discount_indices(trade.instrument());
  return outright_forward(trade.instrument(), state.get_discount_curve_element(base_index).curve(),
                          state.get_discount_curve_element(quote_index).curve(), state)
      .value();
}

SensitivityMap FxForwardPricer::handle_sensitivities(const FxForwardTrade& trade, FxForwardState& state) const {
  if (!state.value()) handle_value(trade, state);
  return closed_form_sensitivities(state.value(), "Missing value in FX forward state", [&](SensitivityList& list) {
    state.curves().add_sensitivities(list);
    if (state.market_data() && state.market_data()->fx_store) list.add_fx_rates(*state.market_data()->fx_store);
  });
}

EvaluationResults FxForwardPricer::evaluate_requests(const FxForwardTrade& trade, std::span<const Request> requests,
                                                     const MarketDataProvider& provider) const {
  return evaluate_closed_form<FxForwardState>(*this, trade, requests, provider,
                                              "Missing market-data request for FX forward");
}

}  // namespace corvane
