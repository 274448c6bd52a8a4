#include "pricers/cashflows/discounted_cashflow_pricer.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "rates/ad_curve_element.hpp"
#include "results/standard_cashflows_table.hpp"
#include "instruments/cashflows/compounded_fixings.hpp"
#include "pricers/cashflows/leg_valuation.hpp"
#include "utils/cv_error.hpp"
#include "ad/tape_scopes.hpp"

namespace corvane {
namespace {

// Deposits and notes have one leg, the swap kinds a list of them; the pricer walks both
// the same way.
template <class Position>
std::span<const Leg<Dual>> legs_of(const Position& position) {
  const auto& instrument = position.instrument();
  if constexpr (requires { instrument.legs(); }) {
    return instrument.legs();
  } else {
    return std::span<const Leg<Dual>>(&instrument.leg(), 1);
  }
}

bool contains(std::span<const Request> requests, Request kind) {
  return std::find(requests.begin(), requests.end(), kind) != requests.end();
}

// The indices already asked for or visited. A position has a handful of legs, so a
// vector searched in order is the cheapest set, and its order is the legs' order.
class IndexSet {
 public:
  bool insert(const MarketIndex& index) {
    if (std::find(indices_.begin(), indices_.end(), index) != indices_.end()) return false;
    indices_.push_back(index);
    return true;
  }
  const std::vector<MarketIndex>& indices() const { return indices_; }

 private:
  std::vector<MarketIndex> indices_;
};


std::vector<FixingRequest> fixing_requests(std::span<const Leg<Dual>> legs, Date evaluation_date) {
  std::vector<FixingRequest> fixings;
  for (const Leg<Dual>& leg : legs) {
    for (const CashflowType<Dual>& cashflow : leg.cashflows()) {
      const auto* coupon = cashflow.get_if<FloatingRateCoupon<Dual>>();
      if (coupon == nullptr || is_settled(cashflow, evaluation_date)) continue;
      const MarketIndex& index = leg.forward_index() ? *leg.forward_index() : coupon->market_index();
      const Date start = coupon->accrual_start_date();
      if (start < evaluation_date && compounds_in_arrears(*coupon, index)) {
        const Date until = std::min(coupon->accrual_end_date(), evaluation_date);
        // Asked for without failing: the coupon's valuation names every one it lacks at once.
        for (const Date date : compounding_fixing_dates(index, start, until)) fixings.push_back({index, date, true});
        continue;
      }
      if (!coupon->is_overnight()) {
        // Asked for without failing, as above: the coupon's valuation names the fixing it lacks.
        if (start < evaluation_date) fixings.push_back({index, start, true});
        continue;
      }
      // Today's overnight fixing may not be published yet; the rate then projects it.
      for (const Date date : coupon->overnight_fixing_dates(evaluation_date)) {
        fixings.push_back({index, date, date == evaluation_date});
      }
    }
  }
  return fixings;
}

void require_linear_legs(std::span<const Leg<Dual>> legs) {
  for (const Leg<Dual>& leg : legs) {
    if (!leg.is_linear()) {
      throw CvError::invalid_value("Leg " + std::to_string(leg.leg_id()) +
                                   " is not linear. DiscountedCashflowPricer only supports linear payoffs");
    }
  }
}

double pillar_adjoint(const Dual& pillar) { return pillar.has_node() ? v_part(pillar.adjoint()) : 0.0; }

}  // namespace

template <class Position>
MarketDataRequest DiscountedCashflowPricer<Position>::market_data_request(const Position& position,
                                                                          Date evaluation_date) const {
  const std::span<const Leg<Dual>> legs = legs_of(position);
  IndexSet asked;
  std::vector<ConstructedElementRequest> elements;
  const auto ask_curve = [&](const MarketIndex& index) {
    if (asked.insert(index)) elements.push_back({ConstructedElementKind::DiscountCurve, index});
  };
  for (const Leg<Dual>& leg : legs) {
    if (leg.forward_index()) ask_curve(*leg.forward_index());
    if (leg.discount_index()) ask_curve(*leg.discount_index());
  }
  std::vector<FxRequest> rates;
  if (policy_) {
    for (const Leg<Dual>& leg : legs) {
      // A leg the policy cannot place is not lost: the valuation asks the policy again and
      // reports the failure there, after the market data for the other legs is gathered.
      const std::optional<MarketIndex> index = policy_->try_accept(leg);
      if (!index) continue;
      if (const auto currencies = index->collateral_currencies()) {
        rates.push_back({leg.currency(), currencies->second, std::nullopt});
      }
      ask_curve(*index);
    }
  }
  MarketDataRequest request = MarketDataRequest().with_constructed_elements_request(std::move(elements));
  if (!rates.empty()) request = std::move(request).with_fx_request(std::move(rates));
  std::vector<FixingRequest> fixings = fixing_requests(legs, evaluation_date);
  if (!fixings.empty()) request = std::move(request).with_fixings_request(std::move(fixings));
  return request;
}

template <class Position>
EvaluationResults DiscountedCashflowPricer<Position>::evaluate_requests(const Position& position,
                                                                        std::span<const Request> requests,
                                                                        const MarketDataProvider& provider) const {
  const Date evaluation_date = provider.evaluation_date();
  EvaluationResults results(position.instrument().identifier(), evaluation_date);
  DCFState state(provider.handle_request(market_data_request(position, evaluation_date)), legs_of(position),
                 evaluation_date);
  // Value first, whatever its place in the list: the sensitivities sweep its tape and
  // the cash-flow table shows the fixings it stores.
  // Only a sweep needs the tape: without Sensitivities the same arithmetic runs on the
  // same numbers with recording off, which gives the same value and records nothing.
  if (contains(requests, Request::Sensitivities)) {
    const double price = handle_value(position, state);
    if (contains(requests, Request::Value)) results.price = price;
  } else if (contains(requests, Request::Value) || contains(requests, Request::Cashflows)) {
    const double price = value_without_tape(state);
    if (contains(requests, Request::Value)) results.price = price;
  }
  // A sweep adds into adjoints that are never cleared, so a second one over the same
  // tape would report twice the derivatives; a repeated request gets the first map.
  for (const Request request : requests) {
    switch (request) {
      case Request::Sensitivities:
        if (!results.sensitivities) results.sensitivities = handle_sensitivities(position, state);
        break;
      case Request::Cashflows:
        results.cashflows = standard_cashflows_table<Dual>(state.legs(), evaluation_date);
        break;
      case Request::FairRate:
        results.fair_rate = handle_fair_rate(position, state);
        break;
      case Request::Value:
      case Request::YieldToMaturity:
      case Request::ModifiedDuration:
      case Request::ZSpread:
      case Request::OAS:
        break;
    }
  }
  return results;
}

template <class Position>
double DiscountedCashflowPricer<Position>::handle_value(const Position&, DCFState& state) const {
  require_linear_legs(state.legs());
  ValuationRecording recording;
  state.put_factors_on_tape();
  const Dual total = value_legs(state.legs(), policy_.get(), state);
  state.set_value(total);
  return total.value();
}

template <class Position>
double DiscountedCashflowPricer<Position>::value_without_tape(const DCFState& state) const {
  require_linear_legs(state.legs());
  const RecordingOff recording_off;
  return value_legs(state.legs(), policy_.get(), state).value();
}

template <class Position>
SensitivityMap DiscountedCashflowPricer<Position>::handle_sensitivities(const Position& position,
                                                                        DCFState& state) const {
  if (!state.value()) {
    handle_value(position, state);
    if (!state.value()) throw CvError::not_found("Missing state.");
  }
  const Dual& total = *state.value();
  if (!total.has_node()) throw CvError::node_not_indexed();
  total.backward_to_mark();

  std::vector<double> sensitivities;
  // The labelled curves in visiting order, each with the count of sensitivities it added.
  std::vector<std::pair<const ADCurveElement*, std::size_t>> curves;
  IndexSet visited;
  bool collateral_seen = false;
  const auto visit_curve = [&](const MarketIndex& index) {
    if (!visited.insert(index)) return;
    collateral_seen = collateral_seen || index.collateral_currencies().has_value();
    const ADCurveElement& curve = state.get_discount_curve_element(index).curve();
    if (curve.pillar_label_list() == nullptr) return;
    const std::size_t before = sensitivities.size();
    curve.add_pillar_sensitivities(sensitivities);
    curves.emplace_back(&curve, sensitivities.size() - before);
  };
  for (const Leg<Dual>& leg : state.legs()) {
    if (leg.forward_index()) visit_curve(*leg.forward_index());
    if (leg.discount_index()) visit_curve(*leg.discount_index());
  }
  if (policy_) {
    for (const Leg<Dual>& leg : state.legs()) visit_curve(policy_->accept(leg));
  }
  // Converted legs depend on the FX rates as well; the answer holds only the rates asked
  // for, so these are exactly the conversions of this position.
  const bool fx_seen = collateral_seen && state.market_data() && state.market_data()->fx_store;
  // One curve with distinct labels, the usual case, is already in the order aggregate
  // would give: its labels were sorted when they were set. Each sum is 0.0 plus the one
  // entry, as aggregate adds it (which makes a -0.0 a 0.0).
  if (!fx_seen && curves.size() == 1 && curves.front().first->labels_distinct()) {
    const std::vector<std::string>& labels = *curves.front().first->pillar_label_list();
    const std::size_t count = curves.front().second;
    std::vector<std::string> keys;
    std::vector<double> sorted;
    keys.reserve(count);
    sorted.reserve(count);
    for (const std::size_t i : curves.front().first->sorted_label_order()) {
      if (i >= count) continue;
      keys.push_back(labels[i]);
      sorted.push_back(0.0 + sensitivities[i]);
    }
    return SensitivityMap().with_instrument_keys(std::move(keys)).with_values(std::move(sorted));
  }
  std::vector<std::string> keys;
  keys.reserve(sensitivities.size());
  for (const auto& [curve, count] : curves) {
    const std::vector<std::string>& labels = *curve->pillar_label_list();
    keys.insert(keys.end(), labels.begin(), labels.begin() + static_cast<std::ptrdiff_t>(count));
  }
  if (fx_seen) {
    for (const auto& [label, rate] : state.market_data()->fx_store->pillars()) {
      keys.push_back(label);
      sensitivities.push_back(pillar_adjoint(rate));
    }
  }
  return SensitivityMap().with_instrument_keys(std::move(keys)).with_values(std::move(sensitivities)).aggregate();
}

template <class Position>
double DiscountedCashflowPricer<Position>::handle_fair_rate(const Position& position, DCFState& state) const {
  const std::span<const Leg<Dual>> legs = state.legs();
  const auto reference_leg =
      std::find_if(legs.begin(), legs.end(), [](const Leg<Dual>& leg) { return leg.forward_index().has_value(); });
  if (reference_leg == legs.end()) {
    throw CvError::invalid_value("At least one leg must be floating to get a fair rate");
  }
  const MarketIndex& reference_index = *reference_leg->forward_index();
  const ADCurveElement& reference_curve = state.get_discount_curve_element(reference_index).curve();
  const Date evaluation_date = state.evaluation_date();

  double annuity = 0.0;
  double floating_value = 0.0;
  for (const Leg<Dual>& leg : legs) {
    // Asked of the policy at the leg's first coupon, so a leg without coupons never fails.
    std::optional<MarketIndex> policy_index;
    const auto discount_factor = [&](Date date) {
      if (!policy_) return value(reference_curve.discount_factor(date));
      if (!policy_index) policy_index = policy_->accept(leg);
      double factor = value(state.get_discount_curve_element(*policy_index).curve().discount_factor(date));
      if (const auto currencies = policy_index->collateral_currencies()) {
        factor *= value(state.get_exchange_rate(leg.currency(), currencies->second));
      }
      return factor;
    };
    for (const CashflowType<Dual>& cashflow : leg.cashflows()) {
      if (is_settled(cashflow, evaluation_date)) continue;
      if (const auto* fixed = cashflow.get_if<FixedRateCoupon<Dual>>()) {
        const DayCounter day_counter = fixed->rate().rate_definition().day_counter();
        const double accrual = fixed->notional() * day_counter.year_fraction(fixed->accrual_start_date(),
                                                                              fixed->accrual_end_date());
        annuity = std::fma(accrual, discount_factor(fixed->payment_date()), annuity);
      } else if (const auto* floating = cashflow.get_if<FloatingRateCoupon<Dual>>()) {
        const Date start = floating->accrual_start_date();
        double rate = 0.0;
        if (floating->is_overnight()) {
          if (!state.market_data()) throw CvError::not_found("MarketDataResponse not available");
          rate = value(overnight_fixing(*floating, reference_curve, reference_index, state));
        } else if (start < evaluation_date && compounds_in_arrears(*floating, reference_index)) {
          rate = value(seasoned_compounded_rate(*floating, reference_curve, reference_index, state));
        } else if (start < evaluation_date) {
          rate = past_term_fixing(*floating, reference_index, state);
        } else {
          rate = value(reference_curve.forward_rate(start, floating->accrual_end_date(), Compounding::Simple,
                                                    Frequency::Annual));
        }
        floating->set_fixing(Dual(rate));
        const double amount = value(floating->amount());
        floating_value += amount * discount_factor(floating->payment_date());
      }
    }
  }
  const std::string identifier = position.instrument().identifier();
  if (!std::isfinite(annuity)) throw not_finite("Annuity of the fair rate", identifier, annuity);
  if (!std::isfinite(floating_value)) throw not_finite("Floating value of the fair rate", identifier, floating_value);
  // Below one ulp of 1 the annuity is noise: the ratio would be meaningless.
  if (std::fabs(annuity) < 0x1p-52) {
    throw CvError::invalid_value("Cannot compute par rate: annuity is zero (no fixed coupons found)");
  }
  return floating_value / annuity;
}

template <class Position>
EvaluationResults evaluate_discounted_cashflows(const Position& position, std::span<const Request> requests,
                                                const MarketDataProvider& provider,
                                                std::unique_ptr<DiscountPolicy> policy) {
  // The native road prices with recording off between valuations: the fair rate and the
  // cash-flow table then add nothing to the tape, whatever the caller left switched on.
  const RecordingOff recording_off;
  const DiscountedCashflowPricer<Position> pricer(std::move(policy));
  return pricer.evaluate(position, requests, provider);
}

template class DiscountedCashflowPricer<SwapTrade<Dual>>;
template class DiscountedCashflowPricer<BasisSwapTrade<Dual>>;
template class DiscountedCashflowPricer<FixFloatCrossCurrencySwapTrade<Dual>>;
template class DiscountedCashflowPricer<FloatFloatCrossCurrencySwapTrade<Dual>>;
template class DiscountedCashflowPricer<FixedRateDepositTrade<Dual>>;
template class DiscountedCashflowPricer<FloatingRateNoteTrade<Dual>>;

template EvaluationResults evaluate_discounted_cashflows(const SwapTrade<Dual>&, std::span<const Request>,
                                                         const MarketDataProvider&, std::unique_ptr<DiscountPolicy>);
template EvaluationResults evaluate_discounted_cashflows(const BasisSwapTrade<Dual>&, std::span<const Request>,
                                                         const MarketDataProvider&, std::unique_ptr<DiscountPolicy>);
template EvaluationResults evaluate_discounted_cashflows(const FixFloatCrossCurrencySwapTrade<Dual>&,
                                                         std::span<const Request>, const MarketDataProvider&,
                                                         std::unique_ptr<DiscountPolicy>);
template EvaluationResults evaluate_discounted_cashflows(const FloatFloatCrossCurrencySwapTrade<Dual>&,
                                                         std::span<const Request>, const MarketDataProvider&,
                                                         std::unique_ptr<DiscountPolicy>);
template EvaluationResults evaluate_discounted_cashflows(const FixedRateDepositTrade<Dual>&,
                                                         std::span<const Request>, const MarketDataProvider&,
                                                         std::unique_ptr<DiscountPolicy>);
template EvaluationResults evaluate_discounted_cashflows(const FloatingRateNoteTrade<Dual>&,
                                                         std::span<const Request>, const MarketDataProvider&,
                                                         std::unique_ptr<DiscountPolicy>);

}  // namespace corvane
