#include "xva/contingent_claim.hpp"

#include <utility>

#include "utils/cv_error.hpp"

namespace corvane {
namespace {

Dual or_zero(const std::optional<Dual>& x) { return x ? *x : Dual::constant(0.0); }

}  // namespace

ContingentClaim::ContingentClaim(std::string trade_id, std::size_t leg_id, Date payment_date, Currency currency,
                                 double notional, Side side, ClaimEvaluationStrategy strategy)
    : trade_id_(std::move(trade_id)),
      leg_id_(leg_id),
      payment_date_(payment_date),
      currency_(currency),
      notional_(notional),
      side_(side),
      strategy_(std::move(strategy)) {}

void ContingentClaim::split_observed_period(Date observed_start, Date evaluation_date, double accrued_factor) {
  observed_start_ = observed_start;
  accrued_factor_ = accrued_factor;
  accrual_start_ = evaluation_date;
}

SimulationRequest ContingentClaim::simulation_request() const {
  SimulationRequest request;
  request.fx = SimulatedFxRequest{std::nullopt, fx_currency_, currency_};
  switch (strategy_.kind()) {
    case ClaimStrategyKind::KnownAmount:
    case ClaimStrategyKind::Scripted:
      break;
    case ClaimStrategyKind::FloatingRate:
    case ClaimStrategyKind::OptionEmbeddedRate:
      if (!fixing_ && market_index_) {
        const Date fixing_date = fixing_date_.value_or(payment_date_);
        request.forward_rate = ForwardRateRequest{*market_index_, fixing_date, accrual_start_.value_or(fixing_date),
                                                  accrual_end_.value_or(payment_date_)};
      }
      break;
    case ClaimStrategyKind::IndexPayoff:
      if (market_index_) {
        request.spot =
            SpotRequest{*market_index_, strategy_.get_if<ClaimEvaluationStrategy::IndexPayoff>()->observation_date};
      }
      break;
    case ClaimStrategyKind::PathDependent:
      if (market_index_) {
        request.path_dependent = PathDependentRequest{
            strategy_.get_if<ClaimEvaluationStrategy::PathDependent>()->observation_dates, *market_index_};
      }
      break;
    case ClaimStrategyKind::Nested: {
      // The inner claim's market needs, converted by this claim's currencies; a claim's own
      // request never carries a discount or a payment date.
      SimulationRequest nested = strategy_.get_if<ClaimEvaluationStrategy::Nested>()->claim->simulation_request();
      request.forward_rate = std::move(nested.forward_rate);
      request.spot = std::move(nested.spot);
      request.path_dependent = std::move(nested.path_dependent);
      break;
    }
  }
  return request;
}

// The amount per unit of notional of a floating rate over the accrual period, plain or
// through the payoff of a capped or floored coupon. The payoff takes the index rate and
// the spread is added after it, as the coupon itself pays: the coupon's payoff carries
// its bounds net of the spread, so applying it to rate + spread would move the cap and
// floor by the spread.
Dual ContingentClaim::rate_amount(const SimulationResponse<Dual>& response, DayCounter day_counter, double spread,
                                  const PayoffOps* payoff) const {
  const Date start = accrual_start_.value_or(payment_date_);
  const Date end = accrual_end_.value_or(payment_date_);
  const auto paid_rate = [&](const Dual& index_rate) -> Dual {
    if (payoff == nullptr) return index_rate + Dual::constant(spread);
    return payoff->eval(index_rate) + Dual::constant(spread);
  };
  if (fixing_) {
    if (payoff == nullptr) return Dual::constant((*fixing_ + spread) * day_counter.year_fraction(start, end));
    return paid_rate(Dual::constant(*fixing_)) * Dual::constant(day_counter.year_fraction(start, end));
  }
  const Dual forward = or_zero(response.forward_rate);
  if (!observed_start_) {
    const Dual year_fraction = Dual::constant(day_counter.year_fraction(start, end));
    // One node for the plain coupon: the same value and partials as adding and scaling apart.
    if (payoff == nullptr) return (forward + Dual::constant(spread)) * year_fraction;
    return paid_rate(forward) * year_fraction;
  }
  // A compounded period straddling the evaluation date: the observed growth times the
  // simulated growth of the rest, as one simple rate over the whole period.
  const double remaining = day_counter.year_fraction(start, end);
  const double total = day_counter.year_fraction(*observed_start_, end);
  // A period of no length under the day counter pays nothing (and has no rate to divide by).
  if (total == 0.0) return Dual::constant(0.0);
  const Dual total_fraction = Dual::constant(total);
  const Dual growth = Dual::constant(accrued_factor_) * (1.0 + forward * Dual::constant(remaining));
  const Dual period_rate = (growth - 1.0) / total_fraction;
  return paid_rate(period_rate) * total_fraction;
}

Dual ContingentClaim::base_amount(const SimulationResponse<Dual>& response) const {
  using S = ClaimEvaluationStrategy;
  switch (strategy_.kind()) {
    case ClaimStrategyKind::KnownAmount:
      return Dual::constant(strategy_.get_if<S::KnownAmount>()->amount_per_notional);
    case ClaimStrategyKind::FloatingRate: {
      const auto& s = *strategy_.get_if<S::FloatingRate>();
      return rate_amount(response, s.day_counter, s.spread, nullptr);
    }
    case ClaimStrategyKind::OptionEmbeddedRate: {
      const auto& s = *strategy_.get_if<S::OptionEmbeddedRate>();
      return rate_amount(response, s.day_counter, s.spread, &s.payoff);
    }
    case ClaimStrategyKind::IndexPayoff:
      return strategy_.get_if<S::IndexPayoff>()->payoff.eval(or_zero(response.spot));
    case ClaimStrategyKind::PathDependent:
      return strategy_.get_if<S::PathDependent>()->payoff.eval(or_zero(response.path_dependent));
    case ClaimStrategyKind::Nested:
      return strategy_.get_if<S::Nested>()->claim->evaluate(response);
    case ClaimStrategyKind::Scripted:
      break;
  }
  throw CvError::not_implemented("scripted claims require scenario-row DualFwd evaluation");
}

Dual ContingentClaim::settle(const Dual& base_amount, const SimulationResponse<Dual>& response) const {
  const Dual discount = response.discount ? *response.discount : Dual::constant(1.0);
  const Dual fx = response.fx ? *response.fx : Dual::constant(1.0);
  const Dual signed_notional = Dual::constant(side_ == Side::PayShort ? -notional_ : notional_);
  return base_amount * discount * fx * signed_notional;
}

std::optional<ContingentClaim::LinearForm> ContingentClaim::linear_form() const {
  LinearForm form;
  form.signed_notional = side_ == Side::PayShort ? -notional_ : notional_;
  if (const auto* known = strategy_.get_if<ClaimEvaluationStrategy::KnownAmount>()) {
    form.amount = known->amount_per_notional;
    return form;
  }
  const auto* floating = strategy_.get_if<ClaimEvaluationStrategy::FloatingRate>();
  if (floating == nullptr || observed_start_) return std::nullopt;
  const double year_fraction =
      floating->day_counter.year_fraction(accrual_start_.value_or(payment_date_), accrual_end_.value_or(payment_date_));
  if (fixing_) {
    // rate_amount's constant for a fixed coupon, the same product.
    form.amount = (*fixing_ + floating->spread) * year_fraction;
    return form;
  }
  form.floating = true;
  form.amount = floating->spread;
  form.year_fraction = year_fraction;
  return form;
}

Dual ContingentClaim::evaluate(const SimulationResponse<Dual>& response) const {
  return settle(base_amount(response), response);
}

Dual ContingentClaim::evaluate_dualfwd(Date exposure_date, std::span<const SimulationResponse<Dual>> responses) const {
  if (!request_offset_) throw CvError::evaluation("contingent claim '" + trade_id_ + "' has not been indexed");
  return evaluate_dualfwd_at(exposure_date, responses, *request_offset_);
}

Dual ContingentClaim::evaluate_dualfwd_at(Date exposure_date, std::span<const SimulationResponse<Dual>> responses,
                                          std::size_t offset) const {
  if (offset >= responses.size()) {
    throw CvError::evaluation("missing response " + std::to_string(offset) + " for contingent claim '" + trade_id_ +
                              "'");
  }
  const auto* scripted = strategy_.get_if<ClaimEvaluationStrategy::Scripted>();
  if (scripted == nullptr) return evaluate(responses[offset]);
  const std::size_t n = scripted->payment.script->requests().size();
  // The claim's own answer and then one per script request.
  if (n >= responses.size() - offset) {
    throw CvError::evaluation("incomplete scripted response block for contingent claim '" + trade_id_ + "'");
  }
  const Dual value =
      scripted->payment.script->evaluate(scripted->payment.index, exposure_date, responses.subspan(offset + 1, n));
  return settle(value, responses[offset]);
}

}  // namespace corvane
