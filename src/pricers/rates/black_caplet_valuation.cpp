#include "pricers/rates/black_caplet_valuation.hpp"

#include <algorithm>
#include <array>
#include <concepts>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "indices/rate_index_details.hpp"
#include "pricers/closedform/closed_form_reads.hpp"
#include "pricers/closedform/option_prices.hpp"
#include "pricers/closedform/closed_form_sensitivities.hpp"
#include "pricers/sensitivity_list.hpp"
#include "ad/tape_scopes.hpp"
#include "rates/ad_curve_element.hpp"
#include "rate_conventions/interest_rate.hpp"
#include "utils/cv_error.hpp"
#include "utils/internal_fault.hpp"
#include "volatility/strike_on_smile.hpp"
#include "volatility/volatility_lookup_hint.hpp"
#include "volatility/volatility_surface.hpp"

namespace corvane {
namespace {

// The discount factors of one curve at the last two dates read: along a strip each
// accrual starts where the one before ended and is mostly paid on its end, so two suffice.
template <Scalar T>
class RecentFactors {
 public:
  explicit RecentFactors(const ADCurveElement& curve) : curve_(curve) {}

  T at(Date date) {
    for (std::size_t i = 0; i < held_; ++i) {
      if (recent_[i].first == date) return recent_[i].second;
    }
    T factor = read_discount_factor<T>(curve_, date);
    recent_[next_] = {date, factor};
    next_ ^= 1;
    held_ = std::min<std::size_t>(held_ + 1, recent_.size());
    return factor;
  }

 private:
  const ADCurveElement& curve_;
  std::array<std::pair<Date, T>, 2> recent_;
  std::size_t next_ = 0;
  std::size_t held_ = 0;
};

// What a strip of caplets is valued against.
template <Scalar T>
struct CapletStripMarket {
  RecentFactors<T>& forward_factors;
  RecentFactors<T>& discount_factors;
  DayCounter forward_day_counter;  // of the forward curve
  const VolatilitySurface& surface;
  // The caplets of a strip share their strike and fix later and later, so each plain read
  // of the surface starts where the one before ended.
  VolatilityLookupHint surface_hint;
  VolatilityType volatility_type;  // of the surface, read once per strip
  SmileKeying smile_keying;        // likewise
  RateDefinition definition;       // of the forward index
  // The forward curve's day counter under the index's compounding and frequency: the
  // definition every forward of the strip is implied under, made (and checked) once.
  RateDefinition forward_definition;
  // Whether the index counts accrual as the curve counts time, so a period's span is its
  // accrual.
  bool accrual_is_span;
  Date evaluation_date;
};

// The undiscounted option under the surface's own quotation: a normal volatility of 100bp
// read as a lognormal one would price a 4% cap as if its rate moved by 4bp a year.
template <Scalar T>
T caplet_option(CapletFloorletType payoff, VolatilityType volatility_type, const T& forward, const T& strike,
                const T& volatility, double expiry) {
  const bool caplet = payoff != CapletFloorletType::Floorlet;
  switch (volatility_type) {
    case VolatilityType::Black: return black_price<T>(forward, volatility, strike, expiry, caplet);
    case VolatilityType::Normal: return bachelier_price<T>(forward, volatility, strike, expiry, caplet);
  }
  throw InternalFault("unknown volatility type " + std::to_string(static_cast<int>(volatility_type)));
}

// F over the accrual period as the forward curve's forward_rate gives it, from the factors
// at its ends. Over double it is the AD rate's value (the plain InterestRate returns 0 for a
// factor within 1e-12 of 1, where the AD one keeps the tiny rate the formula gives), so the
// two runs agree to the bit.
template <Scalar T>
T caplet_forward(const T& compound, const CapletStripMarket<T>& market, double span) {
  if constexpr (std::same_as<T, Dual>) {
    return InterestRate<Dual>::implied_rate(compound, market.forward_definition, span).rate();
  } else {
    return plain_forward_rate_from_compound(compound, market.forward_definition, span);
  }
}

// (P B) (tau N), over Dual one tape node.
template <Scalar T>
T black_caplet_term(const CapletFloorlet& caplet, CapletStripMarket<T>& market, double signed_notional) {
  const DayCounter day_counter = market.definition.day_counter();
  const Date start = caplet.start_accrual_date();
  const Date end = caplet.end_accrual_date();
  const double accrual = day_counter.year_fraction(start, end);
  // Before the curves are read: a caplet already accruing is refused as expired, also
  // when its start lies before the curves' reference date.
  const double expiry = day_counter.year_fraction(market.evaluation_date, start);
  if (!(expiry > 0.0)) throw CvError::invalid_value("time to expiry must be positive");
  const T start_factor = market.forward_factors.at(start);
  const T end_factor = market.forward_factors.at(end);
  const T compound = start_factor / end_factor;
  const double span = market.accrual_is_span ? accrual : market.forward_day_counter.year_fraction(start, end);
  const T forward = caplet_forward(compound, market, span);
  const Strike& rule = caplet.strike();
  const T strike = rule_strike(rule, RelativeStrike::ScalingForward, forward);
  const T discount = market.discount_factors.at(caplet.payment_date());
  const T key = smile_key(rule, RelativeStrike::ScalingForward, forward, strike, market.smile_keying);
  const T volatility = read_volatility<T>(market.surface, caplet.fixing_date(), key, market.surface_hint);
  const T option = caplet_option(caplet.payoff_type(), market.volatility_type, forward, strike, volatility, expiry);
  // tau N is one plain factor, so a caplet adds one node for it rather than two.
  return discount * option * (accrual * signed_notional);
}

// The curves and surface of a strip, looked up once.
struct CapletStripObjects {
  ADCurveElement& forward_curve;
  ADCurveElement& discount_curve;
  VolatilitySurface& surface;
  RateDefinition definition;
};

CapletStripObjects strip_objects(const Discountable& instrument, const MarketIndex& forward_index,
                                 const DiscountPolicy* policy, const BlackCapletMarketState& state) {
  const MarketIndex discount_index = caplet_discount_index(policy, instrument, forward_index);
  const RateDefinition definition = forward_index.rate_index_details()->rate_definition();
  ADCurveElement& forward_curve = state.get_discount_curve_element(forward_index).curve_mut();
  ADCurveElement& discount_curve = state.get_discount_curve_element(discount_index).curve_mut();
  VolatilitySurface& surface = state.get_volatility_surface_element(forward_index).surface_mut();
  return {forward_curve, discount_curve, surface, definition};
}

// The sum over the strip, in order; the sign rides on the plain factor every term carries,
// so it adds no tape node.
template <Scalar T>
T strip_value(std::span<const CapletFloorlet> caplets, const CapletStripObjects& objects, double notional, Side side,
              Date evaluation_date) {
  RecentFactors<T> forward_factors(objects.forward_curve);
  RecentFactors<T> separate_discount_factors(objects.discount_curve);
  const DayCounter forward_day_counter = objects.forward_curve.day_counter();
  // The index's own definition passed the same check on this compounding and frequency,
  // so this one cannot fail.
  const RateDefinition forward_definition(forward_day_counter, objects.definition.compounding(),
                                          objects.definition.frequency());
  CapletStripMarket<T> market{forward_factors,
                              &objects.discount_curve == &objects.forward_curve ? forward_factors
                                                                                 : separate_discount_factors,
                              forward_day_counter,
                              objects.surface,
                              {},
                              objects.surface.volatility_type(),
                              objects.surface.smile_keying(),
                              objects.definition,
                              forward_definition,
                              forward_day_counter == objects.definition.day_counter(),
                              evaluation_date};
  const double signed_notional = side == Side::PayShort ? -notional : notional;
  T total = constant_of<T>(0.0);
  for (const CapletFloorlet& caplet : caplets) {
    total = total + black_caplet_term(caplet, market, signed_notional);
  }
  return total;
}

}  // namespace

double value_black_caplets(std::span<const CapletFloorlet> caplets, const Discountable& instrument,
                           const MarketIndex& forward_index, const DiscountPolicy* policy, double notional, Side side,
                           BlackCapletMarketState& state) {
  const CapletStripObjects objects = strip_objects(instrument, forward_index, policy, state);
  ValuationInputs inputs;
  inputs.add_curve(objects.discount_curve);
  inputs.add_curve(objects.forward_curve);
  inputs.add_surface(objects.surface);

  ValuationRecording recording;
  inputs.put_on_tape();
  const Dual total = strip_value<Dual>(caplets, objects, notional, side, state.evaluation_date());
  state.set_price(total, std::move(inputs));
  return total.value();
}

double plain_value_black_caplets(std::span<const CapletFloorlet> caplets, const Discountable& instrument,
                                 const MarketIndex& forward_index, const DiscountPolicy* policy, double notional,
                                 Side side, const BlackCapletMarketState& state) {
  const CapletStripObjects objects = strip_objects(instrument, forward_index, policy, state);
  return strip_value<double>(caplets, objects, notional, side, state.evaluation_date());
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
  return closed_form_sensitivities(state.price(), "State does not contain price after value computation.",
                                   [&](SensitivityList& list) { state.inputs().add_sensitivities(list); });
}

}  // namespace corvane
