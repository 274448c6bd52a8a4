/*
 * Discounts a bond's remaining cash flows on a curve with a spread on top, using one template for
 * plain numbers and for Dual. A pricing call enters at evaluate_requests, which hands this engine
 * to evaluate_bond; that routine works through the engine's own prepare, value and
 * handle_cashflows. make_valuation_inputs has to run before discounted_value, because it fills the
 * factors and times that the latter reads by index.
 */
#include "pricers/fixedincome/bond_pricer.hpp"

#include <algorithm>
#include <cmath>

#include "pricers/fixedincome/bond_analytics.hpp"
#include "results/standard_cashflows_table.hpp"
#include "utils/cv_error.hpp"

namespace corvane {

template <Scalar T>
BondValuationInputs<T> make_valuation_inputs(const InterestRatesTermStructure<T>& curve,
                                             std::span<const ResolvedCashflow<T>> cashflows, const Leg<Dual>& leg,
                                             std::span<const CallScheduleEntry> call_schedule, double units,
                                             Date valuation_date, DayCounter day_counter) {
  // The inputs hold the curve and the leg by reference and the flows and calls as spans, so the
  // caller must keep all four alive while the inputs are in use. The braces fill the fields by
  // position; the two empty ones are the vectors filled below.
  BondValuationInputs<T> inputs{curve, cashflows, leg, call_schedule, units, valuation_date, day_counter, {}, {}};
  const T start_factor = curve.discount_factor(valuation_date);
  // Written so that a NaN factor fails too.
  if (!(value(start_factor) > 0.0)) {
    throw CvError::invalid_value("Discount factor at valuation date must be positive");
  }
  inputs.relative_discount_factors.reserve(cashflows.size());
  inputs.spread_times.reserve(cashflows.size());
  for (const ResolvedCashflow<T>& cashflow : cashflows) {
    // A plain double even over Dual, since the dates carry no derivative.
    inputs.spread_times.push_back(day_counter.year_fraction(valuation_date, cashflow.payment_date));
    // Dividing by the start factor restates the value as of the valuation date: 0.931 at payment
    // over 0.98 at valuation gives 0.95. Over Dual the ratio also carries the sensitivity to the
    // start factor.
    inputs.relative_discount_factors.push_back(T(curve.discount_factor(cashflow.payment_date) / start_factor));
  }
  return inputs;
}

template <Scalar T>
T discounted_value(const BondValuationInputs<T>& inputs, const T& spread) {
  using std::exp;
  // A constant start: the sum's first node is its first term's.
  T total = [] {
    if constexpr (std::same_as<T, Dual>) {
      return Dual::constant(0.0);
    } else {
      return 0.0;
    }
  }();
  // Without cash flows the loop does nothing and the zero start is the result.
  for (std::size_t i = 0; i < inputs.cashflows.size(); ++i) {
    // An amount of 105 with factor 0.95, spread 0.01 and time 2 gives 99.75 · exp(−0.02), about
    // 97.77. Regrouping these products for one scalar type could change the last bits, and the
    // plain and AD prices are meant to agree exactly.
    const T discounted = inputs.cashflows[i].amount * inputs.relative_discount_factors[i];
    total += discounted * exp(-spread * inputs.spread_times[i]);
  }
  return total;
}

// The template bodies are visible only here, so other files link to these instantiations; a
// further scalar type would need its own.
template BondValuationInputs<double> make_valuation_inputs(const InterestRatesTermStructure<double>&,
                                                           std::span<const ResolvedCashflow<double>>, const Leg<Dual>&,
                                                           std::span<const CallScheduleEntry>, double, Date, DayCounter);
template BondValuationInputs<Dual> make_valuation_inputs(const InterestRatesTermStructure<Dual>&,
                                                         std::span<const ResolvedCashflow<Dual>>, const Leg<Dual>&,
                                                         std::span<const CallScheduleEntry>, double, Date, DayCounter);
template double discounted_value(const BondValuationInputs<double>&, const double&);
template Dual discounted_value(const BondValuationInputs<Dual>&, const Dual&);

MarketDataRequest contractual_market_request(const Leg<Dual>& leg, const MarketIndex& discount_index,
                                             Date evaluation_date) {
  std::vector<ConstructedElementRequest> elements = {{ConstructedElementKind::DiscountCurve, discount_index}};
  // Seeded with the discount index, so a coupon on that same index does not request its curve a
  // second time.
  std::vector<MarketIndex> asked = {discount_index};
  std::vector<FixingRequest> fixings;
  for (const CashflowType<Dual>& cashflow : leg.cashflows()) {
    const MarketIndex* index = nullptr;
    Date accrual_start;
    if (const auto* floating = cashflow.get_if<FloatingRateCoupon<Dual>>()) {
      index = &floating->market_index();
      accrual_start = floating->accrual_start_date();
    } else if (const auto* capped = cashflow.get_if<OptionEmbeddedCoupon<Dual>>()) {
      index = &capped->market_index();
      accrual_start = capped->accrual_start_date();
    } else {
      continue;
    }
    if (std::find(asked.begin(), asked.end(), *index) == asked.end()) {
      asked.push_back(*index);
      elements.push_back({ConstructedElementKind::DiscountCurve, *index});
    }
    // The strict comparison mirrors resolve_coupon_fixing: a coupon starting on the evaluation
    // date asks for no fixing, because its rate is read off the curve.
    if (accrual_start < evaluation_date) fixings.push_back({*index, accrual_start, false});
  }
  return MarketDataRequest().with_constructed_elements_request(std::move(elements)).with_fixings_request(std::move(fixings));
}

BondPricer::Prepared BondPricer::prepare(const FixedRateBondTrade<Dual>& position, const MarketIndex& discount_index,
                                         const MarketDataProvider& provider) const {
  // The evaluation date comes from the provider that answers the request, so the split between
  // fixings and forwards follows its date. The empty braces are the model.
  return {provider.handle_request(
              contractual_market_request(position.instrument().leg(), discount_index, provider.evaluation_date())),
          {}};
}

CashflowsTable BondPricer::handle_cashflows(const FixedRateBondTrade<Dual>&, BondState& state) const {
  return standard_cashflows_table<Dual>(state.legs());
}

EvaluationResults BondPricer::evaluate_requests(const FixedRateBondTrade<Dual>& position,
                                                std::span<const Request> requests,
                                                const MarketDataProvider& provider) const {
  return evaluate_bond(*this, position, requests, provider);
}

}  // namespace corvane
