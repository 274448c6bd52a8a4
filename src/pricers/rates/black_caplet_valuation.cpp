#include "pricers/rates/black_caplet_valuation.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "indices/rate_index_details.hpp"
#include "models/option_formulas.hpp"
#include "pricers/sensitivity_list.hpp"
#include "ad/tape_scopes.hpp"
#include "rates/ad_curve_element.hpp"
#include "rates/conventions/interest_rate.hpp"
#include "utils/cv_error.hpp"
#include "utils/internal_fault.hpp"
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

// The discount factors of one curve at the last two dates read: along a strip each
// accrual starts where the one before ended and is mostly paid on its end, so two suffice.
class RecentFactors {
 public:
  explicit RecentFactors(const ADCurveElement& curve) : curve_(curve) {}

  Dual at(Date date) {
    for (std::size_t i = 0; i < held_; ++i) {
      if (recent_[i].first == date) return recent_[i].second;
    }
    Dual factor = curve_.discount_factor(date);
    recent_[next_] = {date, factor};
    next_ ^= 1;
    held_ = std::min<std::size_t>(held_ + 1, recent_.size());
    return factor;
  }

 private:
  const ADCurveElement& curve_;
  std::array<std::pair<Date, Dual>, 2> recent_;
  std::size_t next_ = 0;
  std::size_t held_ = 0;
};

// What a strip of caplets is valued against.
struct CapletStripMarket {
  RecentFactors& forward_factors;
  RecentFactors& discount_factors;
  DayCounter forward_day_counter;  // of the forward curve
  const VolatilitySurface& surface;
  VolatilityType volatility_type;  // of the surface, read once per strip
  RateDefinition definition;       // of the forward index
  Date evaluation_date;
};

// The undiscounted option under the surface's own quotation: a normal volatility of 100bp
// read as a lognormal one would price a 4% cap as if its rate moved by 4bp a year.
Dual caplet_option(CapletFloorletType payoff, VolatilityType volatility_type, const Dual& forward, double strike,
                   const Dual& volatility, double expiry) {
  const bool floorlet = payoff == CapletFloorletType::Floorlet;
  switch (volatility_type) {
    case VolatilityType::Black:
      return floorlet ? black_put_ad(forward, strike, volatility, expiry)
                      : black_call_ad(forward, strike, volatility, expiry);
    case VolatilityType::Normal:
      return floorlet ? bachelier_put_ad(forward, strike, volatility, expiry)
                      : bachelier_call_ad(forward, strike, volatility, expiry);
  }
  throw InternalFault("unknown volatility type " + std::to_string(static_cast<int>(volatility_type)));
}

// (P B) (tau N) as one tape node. F is the forward curve's forward_rate over the accrual
// period, from the same factors by the same steps.
Dual black_caplet_term(const CapletFloorlet& caplet, CapletStripMarket& market, double signed_notional) {
  const DayCounter day_counter = market.definition.day_counter();
  const Date start = caplet.start_accrual_date();
  const Date end = caplet.end_accrual_date();
  const double accrual = day_counter.year_fraction(start, end);
  // Before the curves are read: a caplet already accruing is refused as expired, also
  // when its start lies before the curves' reference date.
  const double expiry = day_counter.year_fraction(market.evaluation_date, start);
  if (!(expiry > 0.0)) throw CvError::invalid_value("time to expiry must be positive");
  const Dual start_factor = market.forward_factors.at(start);
  const Dual end_factor = market.forward_factors.at(end);
  const Dual compound = start_factor / end_factor;
  const Dual forward =
      InterestRate<Dual>::implied_rate(compound, market.forward_day_counter, market.definition.compounding(),
                                       market.definition.frequency(),
                                       market.forward_day_counter.year_fraction(start, end))
          .rate();
  const double strike = caplet_strike(caplet.strike(), forward.value());
  const Dual discount = market.discount_factors.at(caplet.payment_date());
  const Dual volatility = market.surface.volatility_from_date(caplet.fixing_date(), strike);
  const Dual option =
      caplet_option(caplet.payoff_type(), market.volatility_type, forward, strike, volatility, expiry);
  // tau N is one plain factor, so a caplet adds one node for it rather than two.
  return discount * option * (accrual * signed_notional);
}

}  // namespace

double value_black_caplets(std::span<const CapletFloorlet> caplets, const Discountable& instrument,
                           const MarketIndex& forward_index, const DiscountPolicy* policy, double notional, Side side,
                           BlackCapletMarketState& state) {
  const MarketIndex discount_index = caplet_discount_index(policy, instrument, forward_index);
  const RateDefinition definition = forward_index.rate_index_details()->rate_definition();
  ADCurveElement& forward_curve = state.get_discount_curve_element(forward_index).curve_mut();
  ADCurveElement& discount_curve = state.get_discount_curve_element(discount_index).curve_mut();
  VolatilitySurface& surface = state.get_volatility_surface_element(forward_index).surface_mut();
  ValuationInputs inputs;
  inputs.add_curve(discount_curve);
  inputs.add_curve(forward_curve);
  inputs.add_surface(surface);

  ValuationRecording recording;
  inputs.put_on_tape();
  RecentFactors forward_factors(forward_curve);
  RecentFactors separate_discount_factors(discount_curve);
  CapletStripMarket market{forward_factors,
                           &discount_curve == &forward_curve ? forward_factors : separate_discount_factors,
                           forward_curve.day_counter(),
                           surface,
                           surface.volatility_type(),
                           definition,
                           state.evaluation_date()};
  // The sign rides on the plain factor every term carries, so it adds no tape node.
  const double signed_notional = side == Side::PayShort ? -notional : notional;
  Dual total = Dual::constant(0.0);
  for (const CapletFloorlet& caplet : caplets) {
    total = total + black_caplet_term(caplet, market, signed_notional);
  }
  state.set_price(total, std::move(inputs));
  return total.value();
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

SensitivityMap black_caplet_sweep(const BlackCapletMarketState& state) {
  if (!state.price()) throw CvError::unexpected("State does not contain price after value computation.");
  const Dual& price = *state.price();
  if (!price.has_node()) throw CvError::node_not_indexed();
  price.backward_to_mark();
  SensitivityList exposures;
  state.inputs().add_exposures(exposures);
  return std::move(exposures).to_map();
}

}  // namespace corvane
