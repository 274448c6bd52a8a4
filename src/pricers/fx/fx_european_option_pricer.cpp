/*
 * Values European FX options with the Black formula on the forward implied by two discount curves,
 * and derives their sensitivities from a recorded valuation. A request for curves, surface and FX
 * rates is answered through an adapter that also accepts a surface of the inverse pair. The
 * valuation then resolves the discount indices and the time to expiry, and runs one pricing
 * template over double or Dual. The Dual run puts the inputs on the tape before they are read and
 * leaves price and inputs in the state, where the sensitivities pick them up.
 */
#include "pricers/fx/fx_european_option_pricer.hpp"

#include <utility>
#include <vector>

#include "pricers/closedform/option_prices.hpp"
#include "pricers/closedform/closed_form_evaluation.hpp"
#include "pricers/closedform/closed_form_reads.hpp"
#include "pricers/closedform/closed_form_sensitivities.hpp"
#include "pricers/closedform/require_black_volatilities.hpp"
#include "pricers/fx/collateral_conversion.hpp"
#include "ad/tape_scopes.hpp"
#include "instruments/side.hpp"
#include "pricers/sensitivity_list.hpp"
#include "quotes/fx_store.hpp"
#include "rates/ad_curve_element.hpp"
#include "rates/bootstrapping/currency_discountable.hpp"
#include "utils/cv_error.hpp"
#include "volatility/oriented_fx_vol_surface.hpp"
#include "volatility/strike_on_smile.hpp"
#include "volatility/volatility_surface.hpp"

namespace corvane {
namespace {

// The request names the option's own pair, but a context may hold the surface under the
// inverse pair only; the valuation reads that one at 1/K. So a request the provider cannot
// answer is asked again with the surface of the inverse pair; when that one cannot be
// answered either, the request as made reports what it lacks (a curve, the pair's own
// surface, an FX rate), as it would without the second orientation.
class EitherOrientation final : public MarketDataProvider {
 public:
  // The provider is borrowed, so it must outlive this adapter.
  explicit EitherOrientation(const MarketDataProvider& provider) : provider_(provider) {}
  MarketData handle_request(const MarketDataRequest& request) const override;
  std::optional<MarketData> try_handle_request(const MarketDataRequest& request) const override;
  Date evaluation_date() const override { return provider_.evaluation_date(); }

 private:
  const MarketDataProvider& provider_;
};

// The request with the surface (its last element) under the inverse pair; none for a
// surface of no FX pair.
std::optional<MarketDataRequest> inverse_surface_request(const MarketDataRequest& request) {
  // Works on a copy, because the caller still needs the request as made for its error report. The
  // elements must be present and not empty; market_data_request meets this by pushing the surface
  // last in every request it returns.
  std::vector<ConstructedElementRequest> elements = *request.constructed_elements_request();
  ConstructedElementRequest& surface = elements.back();
  const std::optional<FxPair> pair = surface.market_index.pair();
  if (!pair) return std::nullopt;
  surface.market_index = MarketIndex::fx_pair(FxPair(pair->quote(), pair->base()));
  // Only the elements and the FX rates are carried over, the two parts market_data_request sets; a
  // further part added there has to be copied here too.
  return MarketDataRequest()
      .with_constructed_elements_request(std::move(elements))
      .with_fx_request(*request.fx_request());
}

std::optional<MarketData> EitherOrientation::try_handle_request(const MarketDataRequest& request) const {
  // The pair's own orientation is tried first, so the inverse surface is used only when the
  // request as made cannot be answered.
  if (std::optional<MarketData> data = provider_.try_handle_request(request)) return data;
  const std::optional<MarketDataRequest> inverse = inverse_surface_request(request);
  if (!inverse) return std::nullopt;
  return provider_.try_handle_request(*inverse);
}

MarketData EitherOrientation::handle_request(const MarketDataRequest& request) const {
  if (std::optional<MarketData> data = try_handle_request(request)) return std::move(*data);
  // Reached when neither orientation could be answered: asking the provider again with the
  // original request makes it raise its own error.
  return provider_.handle_request(request);
}

}  // namespace

// Collects what the valuation will read, without raising the policy's refusals. Indices are asked
// for in the order base, quote, and the surface goes last, which inverse_surface_request relies
// on.
std::optional<MarketDataRequest> FxEuropeanOptionPricer::market_data_request(const FxEuropeanOptionTrade& trade) const {
  if (!policy_) return std::nullopt;
  const FxEuropeanOption& option = trade.instrument();
  std::vector<ConstructedElementRequest> elements;
  elements.reserve(3);  // two curves at most, then the surface
  std::optional<Currency> collateral;
  for (const Currency currency : {option.base_currency(), option.quote_currency()}) {
    std::optional<MarketIndex> index = policy_->try_accept(CurrencyDiscountable(currency));
    if (!index) continue;  // the valuation asks again and reports the refusal
    // Only the quote currency's index decides the conversion, since the option's value arises in
    // that currency.
    if (currency == option.quote_currency()) collateral = conversion_currency(*index);
    const ConstructedElementRequest curve{ConstructedElementKind::DiscountCurve, std::move(*index)};
    // At most one curve is in the list at this point, so comparing with the front is enough to
    // drop a duplicate when both currencies discount on the same index.
    if (elements.empty() || elements.front() != curve) elements.push_back(curve);
  }
  elements.push_back({ConstructedElementKind::VolatilitySurface, option.market_index()});
  return MarketDataRequest()
      .with_constructed_elements_request(std::move(elements))
      .with_fx_request(fx_product_rates(option.base_currency(), option.quote_currency(), collateral));
}

std::pair<MarketIndex, MarketIndex> FxEuropeanOptionPricer::discount_indices(const FxEuropeanOption& option) const {
  if (!policy_) throw CvError::invalid_value("Discount policy required for FX option pricing");
  // Accepted in a statement of its own so that a refusal of the base currency is reported before
  // one of the quote currency.
  MarketIndex base = policy_->accept(CurrencyDiscountable(option.base_currency()));
  return {std::move(base), policy_->accept(CurrencyDiscountable(option.quote_currency()))};
}

// Resolves what both number types need before pricing: the two curves, the collateral currency and
// the time to expiry. It puts nothing on the tape; handle_value does that with the curves returned
// here.
FxEuropeanOptionPricer::Setup FxEuropeanOptionPricer::setup(const FxEuropeanOptionTrade& trade,
                                                             const FxEuropeanOptionState& state) const {
  const FxEuropeanOption& option = trade.instrument();
  const auto [base_index, quote_index] = discount_indices(option);
  // Time runs from the evaluation date: a position held today is worth what today's
  // market says, whenever it was dealt.
  const double time = option.day_counter().year_fraction(state.evaluation_date(), option.expiry_date());
  // Before the curves are read: an expiry on or before the evaluation date is refused as
  // such, also when it lies before the curves' reference date.
  if (!(time > 0.0)) throw CvError::invalid_value("time to expiry must be positive");
  ADCurveElement& base_curve = state.get_discount_curve_element(base_index).curve_mut();
  return {base_curve, state.get_discount_curve_element(quote_index).curve_mut(), conversion_currency(quote_index),
          time};
}

template <Scalar T, class SurfaceRead>
T FxEuropeanOptionPricer::price(const FxEuropeanOptionTrade& trade, const FxEuropeanOptionState& state,
                                const Setup& setup, SurfaceRead&& surface_read) const {
  const FxEuropeanOption& option = trade.instrument();
  const Date expiry = option.expiry_date();
  const T base_factor = read_discount_factor<T>(setup.base_curve, expiry);
  const T quote_factor = read_discount_factor<T>(setup.quote_curve, expiry);
  const T spot = read_as<T>(state.get_exchange_rate(option.base_currency(), option.quote_currency()));
  // Covered interest parity: with spot 1.10, base factor 0.98 and quote factor 0.95 the forward is
  // 1.10 * 0.98 / 0.95, about 1.1347.
  const T forward = spot * base_factor / quote_factor;
  const Strike& rule = option.strike();
  // A relative strike is an offset from the forward, so the forward has to be known first: an
  // offset of 0.02 on a forward of 1.1347 gives 1.1547.
  const T strike = rule_strike(rule, RelativeStrike::AddedToForward, forward);
  // Written as a negated comparison so that a NaN strike is refused as well as zero and negative
  // ones.
  if (!(value(strike) > 0.0)) throw CvError::invalid_value("strike must be positive");
  const ConstructedElementStore::FxSurface surface = state.get_fx_volatility_surface(option.pair());
  VolatilitySurface& nodes = surface.element->surface_mut();
  require_black_volatilities(nodes, "FX options");
  // The hook must run before the smile key and the volatility are read: in the Dual run it puts
  // the pillars on the tape, and reads made earlier would not be tied to them.
  surface_read(nodes);
  // Only the lookup key follows the surface's orientation: on an inverse surface a plain strike of
  // 1.25 is looked up at 0.80, while the Black formula below keeps the option's own forward and
  // strike.
  const T key = OrientedFxVolSurface(*surface.element, surface.inverted).smile_key(rule, forward, strike);
  const T volatility = read_volatility<T>(nodes, expiry, key);
  const T black = black_price<T>(forward, volatility, strike, setup.time, option.option_type() == OptionType::Call);
  // black_price is given no discount factor, so the quote currency's factor to expiry is applied
  // here, along with the notional signed by the trade's side.
  const T in_quote = quote_factor * black * (trade.notional() * side_sign(trade.side()));
  return in_collateral_currency<T>(in_quote, option.quote_currency(), setup.collateral, state);
}

double FxEuropeanOptionPricer::handle_value(const FxEuropeanOptionTrade& trade, FxEuropeanOptionState& state) const {
  const Setup objects = setup(trade, state);
  ValuationInputs inputs;
  inputs.add_curve(objects.base_curve);
  inputs.add_curve(objects.quote_curve);
  ValuationRecording recording;
  // Curves and FX rates go on the tape before price() reads them; the surface follows inside the
  // callback, because price() is what looks it up.
  inputs.put_on_tape();
  state.put_fx_rates_on_tape();
  const Dual price = this->price<Dual>(trade, state, objects, [&](VolatilitySurface& nodes) {
    nodes.put_pillars_on_tape();
    inputs.add_surface(nodes);
  });
  // Stored only once pricing has succeeded, so an exception above leaves the state's inputs and
  // price as they were.
  state.set_inputs(std::move(inputs));
  state.set_price(price);
  return price.value();
}

double FxEuropeanOptionPricer::handle_plain_value(const FxEuropeanOptionTrade& trade,
                                                  FxEuropeanOptionState& state) const {
  // The same formula over double with an empty hook: no pillars are put on the tape, and no price
  // or inputs are stored, so a later request for sensitivities still runs handle_value.
  return price<double>(trade, state, setup(trade, state), [](VolatilitySurface&) {});
}

SensitivityMap FxEuropeanOptionPricer::handle_sensitivities(const FxEuropeanOptionTrade& trade,
                                                            FxEuropeanOptionState& state) const {
  // The sensitivities need a recorded price, so the Dual valuation is run first when the state
  // holds none.
  if (!state.price()) handle_value(trade, state);
  return closed_form_sensitivities(state.price(), "Missing value in FX option state", [&](SensitivityList& list) {
    state.inputs().add_sensitivities(list);
    if (state.market_data() && state.market_data()->fx_store) list.add_fx_rates(*state.market_data()->fx_store);
  });
}

EvaluationResults FxEuropeanOptionPricer::evaluate_requests(const FxEuropeanOptionTrade& trade,
                                                            std::span<const Request> requests,
                                                            const MarketDataProvider& provider) const {
  // The adapter is a temporary that lasts for this call.
  return evaluate_closed_form<FxEuropeanOptionState>(*this, trade, requests, EitherOrientation(provider),
                                                     "Missing market-data request for FX option");
}

}  // namespace corvane
