/*
 * Turns each cash flow still to be paid into an amount and a payment date, multiplies it by a
 * discount factor and adds it, signed, to one running Dual. value_legs drives this leg by leg: it
 * settles the discount index first, skips settled flows, then has flow_of produce the amount. For
 * a floating coupon, flow_of goes through fix_coupon, which picks one of four ways to find the
 * rate and writes it into the coupon. That write has to come before the coupon's amount is read.
 * Market data and curves come from the shared DCFState, and each leg looks up a curve only when a
 * flow first needs it.
 */
#include "pricers/cashflows/leg_valuation.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <variant>

#include "indices/rate_index_details.hpp"
#include "instruments/cashflows/compounded_fixings.hpp"
#include "rates/ad_curve_element.hpp"
#include "utils/cv_error.hpp"

namespace corvane {
namespace {

// One floating coupon is enough, so a leg mixing fixed and floating coupons counts as floating. A
// leg with no cash flows does not.
bool is_floating_leg(const Leg<Dual>& leg) {
  for (const CashflowType<Dual>& cashflow : leg.cashflows()) {
    if (cashflow.kind() == CashflowKind::FloatingRateCoupon) return true;
  }
  return false;
}

// The one requested curve of the leg currency. Only rate indices carry a currency; other
// candidates (collateral, FX or credit curves) never discount a leg by default. The
// messages differ by leg kind because the remedy does: a derivative's floating leg needs a
// CSA or a risk-free curve, a plain leg can simply name its curve.
MarketIndex single_curve_of(const Leg<Dual>& leg, bool floating, const DCFState& state) {
  if (!state.market_data()) throw CvError::not_found("MarketDataResponse not available.");
  const std::string code(as_str(leg.currency()));
  const MarketIndex* match = nullptr;
  bool several = false;
  for (const auto& [index, element] : state.market_data()->constructed_elements.discount_curves) {
    if (!index.is_rate_index() || index.rate_index_details()->currency() != leg.currency()) continue;
    // The scan records a second match and goes on; the caller's error is raised after the loop, so
    // none and several are told apart in one pass.
    if (match != nullptr) several = true;
    match = &index;
  }
  if (match == nullptr) {
    throw CvError::not_found(
        "No discount curve found for currency " + code +
        (floating ? ". For derivative legs without CSA this curve is required as risk-free discounting curve."
                  : ". Provide a leg market index or load a risk-free curve for this currency."));
  }
  if (several) {
    throw CvError::invalid_value(
        "Multiple discount curves found for currency " + code +
        (floating ? ". Set a leg market index or a discount policy to disambiguate discounting."
                  : ". Set leg market index to select discount curve explicitly."));
  }
  return *match;
}

// A leg's curve, looked up where the leg first needs it and kept for its other flows:
// the lookup hashes the index, and it gives the same curve (or the same error) each time.
class LegCurve {
 public:
  // Both arguments are kept by reference, so the state and the index must outlive this object.
  // Constructing it looks nothing up and cannot fail for want of a curve.
  LegCurve(const DCFState& state, const MarketIndex& index) : state_(state), index_(index) {}
  const ADCurveElement& get() {
    // A lookup that throws leaves curve_ null, so a later call tries again instead of returning a
    // bad pointer.
    if (curve_ == nullptr) curve_ = &state_.get_discount_curve_element(index_).curve();
    return *curve_;
  }

 private:
  const DCFState& state_;
  const MarketIndex& index_;
  const ADCurveElement* curve_ = nullptr;
};

// Stores the coupon's rate for this valuation: a past term fixing, a projected forward on
// the forward index's curve, or the overnight rate of its accrual period.
void fix_coupon(const FloatingRateCoupon<Dual>& coupon, const Leg<Dual>& leg, const DCFState& state,
                std::optional<LegCurve>& forward_curve) {
  if (!leg.forward_index()) throw CvError::not_found("A market index must be set to price floating rate coupons.");
  const MarketIndex& index = *leg.forward_index();
  // Creating the holder does not fetch the curve. A coupon that needs just a past term fixing
  // therefore prices even when the forward index has no curve.
  if (!forward_curve) forward_curve.emplace(state, index);
  const Date start = coupon.accrual_start_date();
  if (coupon.is_overnight()) {
    const ADCurveElement& curve = forward_curve->get();
    coupon.set_fixing(overnight_fixing(coupon, curve, index, state));
  } else if (start < state.evaluation_date() && compounds_in_arrears(coupon, index)) {
    // This test must precede the plain past-start branch, which would otherwise take a compounding
    // coupon's rate from a single fixing. Both comparisons are strict: a coupon starting on the
    // evaluation date itself is projected from the curve.
    coupon.set_fixing(seasoned_compounded_rate(coupon, forward_curve->get(), index, state));
  } else if (start < state.evaluation_date()) {
    coupon.set_fixing(Dual(past_term_fixing(coupon, index, state)));
  } else {
    const RateDefinition definition = coupon.market_index().rate_index_details()->rate_definition();
    const ADCurveElement& curve = forward_curve->get();
    // The compounding and frequency come from the coupon's own index, while the curve is that of
    // the leg's forward index.
    coupon.set_fixing(curve.forward_rate(start, coupon.accrual_end_date(), definition.compounding(),
                                         definition.frequency()));
  }
}

// The fixings of the index the market data answered with, or null.
const std::map<Date, double>* fixings_of(const MarketIndex& index, const DCFState& state) {
  // Null covers both no market data at all and no entry for this index. The pointer refers into
  // the state's market data, so it is usable only while that stays in place.
  if (!state.market_data()) return nullptr;
  const auto found = state.market_data()->fixings.find(index);
  return found == state.market_data()->fixings.end() ? nullptr : &found->second;
}

struct Flow {
  // Undiscounted and before the sign of the leg's side is applied.
  Dual amount;
  Date payment_date;
};

Flow flow_of(const CashflowType<Dual>& cashflow, const Leg<Dual>& leg, const DCFState& state,
             std::optional<LegCurve>& forward_curve) {
  const auto unsupported = [&leg] {
    return CvError::invalid_value("Unsupported cashflow type in leg " + std::to_string(leg.leg_id()) +
                                  ". DiscountedCashflowPricer only supports FixedRateCoupon, FloatingRateCoupon, "
                                  "Redemption and Disbursement cashflows.");
  };
  switch (cashflow.kind()) {
    case CashflowKind::FixedRateCoupon: {
      const auto& coupon = *cashflow.get_if<FixedRateCoupon<Dual>>();
      return {coupon.amount(), coupon.payment_date()};
    }
    case CashflowKind::FloatingRateCoupon: {
      const auto& coupon = *cashflow.get_if<FloatingRateCoupon<Dual>>();
      // Must run before amount() on the next line, which depends on the fixing stored here.
      fix_coupon(coupon, leg, state, forward_curve);
      return {coupon.amount(), coupon.payment_date()};
    }
    case CashflowKind::Redemption: {
      const auto& redemption = *cashflow.get_if<Redemption>();
      return {Dual(redemption.amount()), redemption.payment_date()};
    }
    case CashflowKind::Disbursement: {
      const auto& disbursement = *cashflow.get_if<Disbursement>();
      // Negated because a disbursement runs against a redemption on the same leg: 100 disbursed
      // enters as -100, and the side's sign is applied on top.
      return {Dual(-disbursement.amount()), disbursement.payment_date()};
    }
    case CashflowKind::OptionEmbeddedCoupon:
      throw CvError::invalid_value("Option-embedded coupon found in leg " + std::to_string(leg.leg_id()) +
                                   ". DiscountedCashflowPricer does not support non-linear payoffs");
    case CashflowKind::ConstantAmount:
    case CashflowKind::OptionEmbeddedCashflow:
      throw unsupported();
  }
  // Reached only if kind() holds a value outside the cases above. With no default label, a
  // compiler can warn when a new kind is left out of the switch.
  throw unsupported();
}

}  // namespace

bool is_settled(const CashflowType<Dual>& cashflow, Date evaluation_date) {
  switch (cashflow.kind()) {
    case CashflowKind::FixedRateCoupon:
    case CashflowKind::FloatingRateCoupon:
    case CashflowKind::Redemption:
    case CashflowKind::Disbursement:
      // Strictly before: with an evaluation date of 15 June, a flow paid on 14 June is dropped and
      // one paid on 15 June still counts.
      return *cashflow.payment_date() < evaluation_date;
    case CashflowKind::OptionEmbeddedCoupon:
    case CashflowKind::ConstantAmount:
    case CashflowKind::OptionEmbeddedCashflow:
      // Answering false keeps these kinds in the valuation loop, where flow_of throws for them, so
      // even a long-past one fails the call instead of being skipped silently.
      return false;
  }
  return false;
}

LegDiscountIndex leg_discount_index(const Leg<Dual>& leg, const DiscountPolicy* policy, const DCFState& state) {
  // A policy overrides whatever indices the leg carries, floating or not.
  if (policy != nullptr) return {policy->accept(leg), true};
  const bool floating = is_floating_leg(leg);
  if (!floating) {
    if (leg.discount_index()) return {*leg.discount_index(), false};
    if (leg.forward_index()) return {*leg.forward_index(), false};
  }
  return {single_curve_of(leg, floating, state), false};
}

double past_term_fixing(const FloatingRateCoupon<Dual>& coupon, const MarketIndex& index, const DCFState& state) {
  const std::optional<MarketData>& market_data = state.market_data();
  // Absent market data is passed on as a null map instead of being thrown here, so the resulting
  // error can still name the coupon and the date.
  return require_term_fixing(market_data ? &market_data->fixings : nullptr, index, coupon.accrual_start_date(),
                             coupon.accrual_end_date(), state.evaluation_date());
}

bool compounds_in_arrears(const FloatingRateCoupon<Dual>& coupon, const MarketIndex& index) {
  // Overnight coupons are left out because overnight_fixing handles them. The rate-index check
  // comes before the details are dereferenced.
  return !coupon.is_overnight() && index.is_rate_index() && index.rate_index_details()->is_in_arrears();
}

Dual seasoned_compounded_rate(const FloatingRateCoupon<Dual>& coupon,
                              const InterestRatesTermStructure<Dual>& forward_curve, const MarketIndex& index,
                              const DCFState& state) {
  const Date start = coupon.accrual_start_date();
  const Date end = coupon.accrual_end_date();
  const Date evaluation_date = state.evaluation_date();
  const double accrual_fraction = coupon.day_counter().year_fraction(start, end);
  const std::string coupon_text = floating_coupon_text(index, start, end);
  // Written as a negated comparison so that NaN is refused along with zero and negative fractions;
  // the fraction is a divisor below.
  if (!(accrual_fraction > 0.0)) throw CvError::invalid_value(coupon_text + " accrues over no time");
  const std::map<Date, double>* fixings = fixings_of(index, state);
  const PublishedFixing published = [fixings](Date date) -> std::optional<double> {
    if (fixings == nullptr) return std::nullopt;
    const auto found = fixings->find(date);
    // A date without a fixing is reported as absent, not as zero, which would pass for a real
    // rate.
    if (found == fixings->end()) return std::nullopt;
    return found->second;
  };
  // Stops at the earlier of accrual end and evaluation date, so the observed and projected
  // stretches meet without overlapping.
  const double observed =
      compounded_fixings(index, coupon.day_counter(), start, std::min(end, evaluation_date), published, coupon_text);
  // Accrual can be over while payment is still due. Nothing is left to project then, and the
  // result is a constant without curve sensitivity.
  if (end <= evaluation_date) return Dual((observed - 1.0) / accrual_fraction);
  const Dual projected = forward_curve.discount_factor(evaluation_date) / forward_curve.discount_factor(end);
  // With an accrual fraction of 0.5, observed growth 1.01 and projected growth 1.01, the rate is
  // (1.0201 - 1) / 0.5 = 0.0402.
  return Dual((observed * projected - 1.0) / accrual_fraction);
}

Dual overnight_fixing(const FloatingRateCoupon<Dual>& coupon, const InterestRatesTermStructure<Dual>& forward_curve,
                      const MarketIndex& index, const DCFState& state) {
  const std::map<Date, double>* fixings = fixings_of(index, state);
  // Past fixings join the computation as tape leaves, so the amount reports its
  // dependence on them like on any other input.
  const FixingLookup<Dual> lookup = [fixings](const MarketIndex&, Date date) -> std::optional<Dual> {
    // The index argument goes unused: the map was already chosen for `index`, so every date asked
    // for is answered from those fixings.
    if (fixings == nullptr) return std::nullopt;
    const auto found = fixings->find(date);
    if (found == fixings->end()) return std::nullopt;
    return Dual(found->second);
  };
  // Holds the curve by reference, which is enough because it is used within the call below.
  const DiscountFunction<Dual> discount = [&forward_curve](Date date) { return forward_curve.discount_factor(date); };
  return coupon.overnight_rate(state.evaluation_date(), discount, lookup);
}

Dual value_legs(std::span<const Leg<Dual>> legs, const DiscountPolicy* policy, const DCFState& state) {
  Dual total(0.0);
  for (const Leg<Dual>& leg : legs) {
    // Resolved before any flow is looked at, so a leg whose flows are all settled can still fail
    // here when no single index can be found.
    const LegDiscountIndex discounting = leg_discount_index(leg, policy, state);
    const auto collateral = discounting.from_policy ? discounting.index.collateral_currencies() : std::nullopt;
    const double sign = side_sign(leg.side());
    // Refers to discounting.index, so `discounting` has to live as long as this holder does.
    LegCurve discount_curve(state, discounting.index);
    // Fresh for each leg, since the first coupon to need it binds it to that leg's forward index.
    std::optional<LegCurve> forward_curve;
    for (const CashflowType<Dual>& cashflow : leg.cashflows()) {
      // Skipping comes first so that a settled coupon neither asks for a fixing nor has one
      // stored.
      if (is_settled(cashflow, state.evaluation_date())) continue;
      const Flow flow = flow_of(cashflow, leg, state, forward_curve);
      // Read after the flow is built, so a missing fixing is reported ahead of a missing discount
      // curve.
      const Dual discount_factor = discount_curve.get().discount_factor(flow.payment_date);
      if (collateral) {
        // Units of the collateral currency per unit of the leg currency.
        const Dual fx_rate = state.get_exchange_rate(leg.currency(), collateral->second);
        // For an amount of 100, a discount factor of 0.95, an exchange rate of 1.1 and a sign of
        // -1, this adds -104.5 to the total.
        total = total + sign * Dual(flow.amount * discount_factor * fx_rate);
      } else {
        total = total + sign * Dual(flow.amount * discount_factor);
      }
    }
  }
  return total;
}

}  // namespace corvane
