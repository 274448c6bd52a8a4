#include "pricers/rates/black_caplet_valuation.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "models/option_formulas.hpp"
#include "pricers/closedform/pillar_exposures.hpp"
#include "rates/ad_curve_element.hpp"
#include "utils/cv_error.hpp"
#include "volatility/volatility_surface.hpp"

namespace corvane {
namespace {

double caplet_strike(const Strike& strike, double forward) {
  switch (strike.kind()) {
    case StrikeKind::Absolute: return strike.value();
    case StrikeKind::Atm: return forward;
    case StrikeKind::Relative: return forward * (1.0 + strike.value());
  }
  return strike.value();
}

}  // namespace

Dual black_caplet_term(const CapletFloorlet& caplet, const BlackCapletMarket& market, double notional,
                       Date trade_date) {
  const DayCounter day_counter = market.definition.day_counter();
  const Date start = caplet.start_accrual_date();
  const double accrual = day_counter.year_fraction(start, caplet.end_accrual_date());
  const double expiry = day_counter.year_fraction(trade_date, start);
  const Dual forward = market.forward_curve.forward_rate(start, caplet.end_accrual_date(),
                                                         market.definition.compounding(), market.definition.frequency());
  const double strike = caplet_strike(caplet.strike(), forward.value());
  const Dual discount = market.discount_curve.discount_factor(caplet.payment_date());
  const Dual volatility = market.surface.volatility_from_date(caplet.fixing_date(), strike);
  const Dual option = caplet.payoff_type() == CapletFloorletType::Floorlet
                          ? black_put_ad(forward, strike, volatility, expiry)
                          : black_call_ad(forward, strike, volatility, expiry);
  return discount * option * accrual * notional;
}

MarketIndex caplet_discount_index(const DiscountPolicy* policy, const Discountable& instrument,
                                  const MarketIndex& forward_index) {
  return policy != nullptr ? policy->accept(instrument) : forward_index;
}

MarketDataRequest black_caplet_market_data_request(const DiscountPolicy* policy, const MarketIndex& forward_index) {
  std::vector<ConstructedElementRequest> elements{{ConstructedElementKind::DiscountCurve, forward_index},
                                                  {ConstructedElementKind::VolatilitySurface, forward_index}};
  if (policy != nullptr) {
    std::vector<MarketIndex> seen{forward_index};
    for (MarketIndex& index : policy->discount_indices()) {
      if (std::find(seen.begin(), seen.end(), index) != seen.end()) continue;
      seen.push_back(index);
      elements.push_back({ConstructedElementKind::DiscountCurve, std::move(index)});
    }
  }
  return MarketDataRequest().with_constructed_elements_request(std::move(elements));
}

SensitivityMap black_caplet_sweep(const BlackCapletMarketState& state, const DiscountPolicy* policy,
                                  const Discountable& instrument, const MarketIndex& forward_index) {
  if (!state.price()) throw CvError::unexpected("State does not contain price after value computation.");
  const Dual& price = *state.price();
  if (!price.has_node()) throw CvError::node_not_indexed();
  price.backward_to_mark();
  const MarketIndex discount_index = caplet_discount_index(policy, instrument, forward_index);
  PillarExposures exposures;
  exposures.add_curve(state.get_discount_curve_element(discount_index).curve());
  if (discount_index != forward_index) exposures.add_curve(state.get_discount_curve_element(forward_index).curve());
  exposures.add_surface(state.get_volatility_surface_element(forward_index).surface());
  return std::move(exposures).to_map();
}

}  // namespace corvane
