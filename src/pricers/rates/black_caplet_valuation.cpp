#include "pricers/rates/black_caplet_valuation.hpp"

#include <algorithm>
#include <array>
#include <concepts>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "indices/rate_index_details.hpp"
#include "instruments/cashflows/compounded_fixings.hpp"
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
  // Whether the index compounds its overnight fixings over a period (SOFR), rather than
  // fixing once for it (TermSOFR3m).
  bool in_arrears;
  const MarketIndex& index;
  // The index's fixings the market data answered with; null when it answered none.
  const std::map<Date, double>* fixings;
  // The cap the strip belongs to, none for a caplet traded on its own: only a message names it.
  const CapFloor* cap;
};

// Whether a caplet still to be paid has fixed or begun to accrue by `today`: only such a one
// reads fixings.
bool has_begun(const CapletFloorlet& caplet, Date today) {
  return !(caplet.payment_date() < today) &&
         (caplet.fixing_date() <= today || caplet.start_accrual_date() < today);
}

std::optional<double> published_fixing(const std::map<Date, double>* fixings, Date date) {
  if (fixings == nullptr) return std::nullopt;
  const auto found = fixings->find(date);
  if (found == fixings->end()) return std::nullopt;
  return found->second;
}

// "The caplet of Cap SOFR-CAP from 2024-10-15 to 2025-01-15", or "Caplet SOFR-CPL from ...".
template <Scalar T>
std::string caplet_text(const CapletFloorlet& caplet, const CapletStripMarket<T>& market) {
  const bool floorlet = caplet.payoff_type() == CapletFloorletType::Floorlet;
  const std::string dates =
      " from " + caplet.start_accrual_date().to_string() + " to " + caplet.end_accrual_date().to_string();
  if (market.cap != nullptr) {
    return std::string(floorlet ? "The floorlet of " : "The caplet of ") + std::string(name(market.cap->cap_floor_type())) +
           " " + market.cap->identifier() + dates;
  }
  return std::string(floorlet ? "Floorlet " : "Caplet ") + caplet.identifier() + dates;
}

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

// The rate a term index fixed for the caplet, read from the fixings: required for a fixing
// date before the evaluation date, taken when published for one on it, none after it.
template <Scalar T>
std::optional<double> term_fixing(const CapletFloorlet& caplet, const CapletStripMarket<T>& market) {
  const Date fixing_date = caplet.fixing_date();
  if (fixing_date > market.evaluation_date) return std::nullopt;
  const std::optional<double> fixing = published_fixing(market.fixings, fixing_date);
  if (!fixing && fixing_date < market.evaluation_date) {
    throw missing_term_fixing(market.index, fixing_date, market.evaluation_date, caplet_text(caplet, market));
  }
  return fixing;
}

// The rate of a period on an index compounding its overnight fixings, once the period has
// begun: the fixings published from its start up to the evaluation date, compounded on
// the index's day count, and the forward curve's growth over the rest, as a floating
// coupon on the index has it.
template <Scalar T>
T seasoned_overnight_rate(const CapletFloorlet& caplet, CapletStripMarket<T>& market, double accrual) {
  const Date start = caplet.start_accrual_date();
  const Date end = caplet.end_accrual_date();
  const Date until = std::min(end, market.evaluation_date);
  const double observed =
      compounded_fixings(market.index, market.definition.day_counter(), start, until,
                         [&](Date day) { return published_fixing(market.fixings, day); }, caplet_text(caplet, market));
  if (end <= market.evaluation_date) return constant_of<T>((observed - 1.0) / accrual);
  const T projected = market.forward_factors.at(market.evaluation_date) / market.forward_factors.at(end);
  return T((observed * projected - 1.0) / accrual);
}

// What a caplet whose option is spent pays: its rate against the strike the rule makes of
// that rate (Atm and Relative follow the rate a caplet fixed at as they follow the forward of
// one to come), a known amount once the rate is known, discounted from its payment date.
template <Scalar T>
T intrinsic_caplet_term(const CapletFloorlet& caplet, CapletStripMarket<T>& market, const T& rate, double accrual,
                        double signed_notional) {
  const T strike = rule_strike(caplet.strike(), RelativeStrike::ScalingForward, rate);
  const T gain = caplet.payoff_type() == CapletFloorletType::Floorlet ? T(strike - rate) : T(rate - strike);
  if (!(value(gain) > 0.0)) return constant_of<T>(0.0);
  const T discount = market.discount_factors.at(caplet.payment_date());
  return discount * gain * (accrual * signed_notional);
}

// (P B) (tau N), over Dual one tape node. A caplet paid before the evaluation date is gone;
// one whose rate is known (fixed, or compounding fixings since its start) pays that rate's
// excess over the strike; one fixing on the evaluation date whose fixing is not yet
// published is worth its excess at the forward, the option's value with no time left.
template <Scalar T>
T black_caplet_term(const CapletFloorlet& caplet, CapletStripMarket<T>& market, double signed_notional) {
  const DayCounter day_counter = market.definition.day_counter();
  const Date start = caplet.start_accrual_date();
  const Date end = caplet.end_accrual_date();
  if (caplet.payment_date() < market.evaluation_date) return constant_of<T>(0.0);
  const double accrual = day_counter.year_fraction(start, end);
  if (market.in_arrears && start < market.evaluation_date) {
    return intrinsic_caplet_term(caplet, market, seasoned_overnight_rate(caplet, market, accrual), accrual,
                                 signed_notional);
  }
  if (!market.in_arrears) {
    if (const std::optional<double> fixing = term_fixing(caplet, market)) {
      return intrinsic_caplet_term(caplet, market, constant_of<T>(*fixing), accrual, signed_notional);
    }
  }
  // Before the curves are read: they start on the evaluation date, and a forward from a
  // start before it cannot be read from them.
  if (start < market.evaluation_date) {
    throw CvError::invalid_value(caplet_text(caplet, market) + " fixes on " + caplet.fixing_date().to_string() +
                                 ", not before the evaluation date " + market.evaluation_date.to_string() +
                                 ", though its accrual has started: give it a fixing date on or before " +
                                 start.to_string());
  }
  // The option runs to the accrual start.
  const double expiry = day_counter.year_fraction(market.evaluation_date, start);
  const T start_factor = market.forward_factors.at(start);
  const T end_factor = market.forward_factors.at(end);
  const T compound = start_factor / end_factor;
  const double span = market.accrual_is_span ? accrual : market.forward_day_counter.year_fraction(start, end);
  const T forward = caplet_forward(compound, market, span);
  if (!(expiry > 0.0)) return intrinsic_caplet_term(caplet, market, forward, accrual, signed_notional);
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
  bool in_arrears;
};

const std::map<Date, double>* index_fixings(const BlackCapletMarketState& state, const MarketIndex& index,
                                            std::span<const CapletFloorlet> caplets) {
  const Date today = state.evaluation_date();
  if (!state.market_data() ||
      std::none_of(caplets.begin(), caplets.end(), [&](const CapletFloorlet& c) { return has_begun(c, today); })) {
    return nullptr;
  }
  const auto found = state.market_data()->fixings.find(index);
  return found == state.market_data()->fixings.end() ? nullptr : &found->second;
}

CapletStripObjects strip_objects(const Discountable& instrument, const MarketIndex& forward_index,
                                 const DiscountPolicy* policy, const BlackCapletMarketState& state) {
  const MarketIndex discount_index = caplet_discount_index(policy, instrument, forward_index);
  const std::unique_ptr<RateIndexDetails> details = forward_index.rate_index_details();
  const RateDefinition definition = details->rate_definition();
  ADCurveElement& forward_curve = state.get_discount_curve_element(forward_index).curve_mut();
  ADCurveElement& discount_curve = state.get_discount_curve_element(discount_index).curve_mut();
  VolatilitySurface& surface = state.get_volatility_surface_element(forward_index).surface_mut();
  return {forward_curve, discount_curve, surface, definition, details->is_in_arrears()};
}

// The sum over the strip, in order; the sign rides on the plain factor every term carries,
// so it adds no tape node.
template <Scalar T>
T strip_value(std::span<const CapletFloorlet> caplets, const CapletStripObjects& objects, double notional, Side side,
              const MarketIndex& forward_index, const BlackCapletMarketState& state,
              const CapFloor* cap) {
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
                              state.evaluation_date(),
                              objects.in_arrears,
                              forward_index,
                              index_fixings(state, forward_index, caplets),
                              cap};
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
                           BlackCapletMarketState& state, const CapFloor* cap) {
  const CapletStripObjects objects = strip_objects(instrument, forward_index, policy, state);
  ValuationInputs inputs;
  inputs.add_curve(objects.discount_curve);
  inputs.add_curve(objects.forward_curve);
  inputs.add_surface(objects.surface);

  ValuationRecording recording;
  inputs.put_on_tape();
  const Dual total = strip_value<Dual>(caplets, objects, notional, side, forward_index, state, cap);
  state.set_price(total, std::move(inputs));
  return total.value();
}

double plain_value_black_caplets(std::span<const CapletFloorlet> caplets, const Discountable& instrument,
                                 const MarketIndex& forward_index, const DiscountPolicy* policy, double notional,
                                 Side side, const BlackCapletMarketState& state, const CapFloor* cap) {
  const CapletStripObjects objects = strip_objects(instrument, forward_index, policy, state);
  return strip_value<double>(caplets, objects, notional, side, forward_index, state, cap);
}

MarketIndex caplet_discount_index(const DiscountPolicy* policy, const Discountable& instrument,
                                  const MarketIndex& forward_index) {
  return policy != nullptr ? policy->accept(instrument) : forward_index;
}

MarketDataRequest black_caplet_market_data_request(const DiscountPolicy* policy, const Discountable& instrument,
                                                   const MarketIndex& forward_index,
                                                   std::span<const CapletFloorlet> caplets, Date evaluation_date) {
  std::vector<ConstructedElementRequest> elements{{ConstructedElementKind::DiscountCurve, forward_index},
                                                  {ConstructedElementKind::VolatilitySurface, forward_index}};
  if (policy != nullptr) request_discount_curves(elements, policy->curves_for(instrument));
  MarketDataRequest request = MarketDataRequest().with_constructed_elements_request(std::move(elements));
  // Optional all: a caplet missing one is refused by the valuation, naming itself. A strip
  // all to come asks for none, and its index's conventions are not looked up.
  if (std::none_of(caplets.begin(), caplets.end(), [&](const CapletFloorlet& c) { return has_begun(c, evaluation_date); })) {
    return request;
  }
  std::vector<FixingRequest> fixings;
  const bool in_arrears = forward_index.rate_index_details()->is_in_arrears();
  for (const CapletFloorlet& caplet : caplets) {
    if (caplet.payment_date() < evaluation_date) continue;
    if (in_arrears) {
      const Date until = std::min(caplet.end_accrual_date(), evaluation_date);
      for (const Date day : compounding_fixing_dates(forward_index, caplet.start_accrual_date(), until)) {
        fixings.push_back({forward_index, day, true});
      }
    } else if (caplet.fixing_date() <= evaluation_date) {
      fixings.push_back({forward_index, caplet.fixing_date(), true});
    }
  }
  if (!fixings.empty()) request = std::move(request).with_fixings_request(std::move(fixings));
  return request;
}

SensitivityMap black_caplet_sweep(const BlackCapletMarketState& state) {
  return closed_form_sensitivities(state.price(), "State does not contain price after value computation.",
                                   [&](SensitivityList& list) { state.inputs().add_sensitivities(list); });
}

}  // namespace corvane
