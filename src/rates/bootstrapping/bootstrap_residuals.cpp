/*
 * Measures how far the curves of a bootstrap step are from reproducing each calibration
 * instrument, and how that miss moves with the quote. calibration_residual selects the formula by
 * instrument kind: a rate, price or FX difference for deposits, bonds, futures and FX forwards, a
 * sum of leg PVs for swaps. Leg PVs are built flow by flow through signed_flow, which also lets
 * residual_terms evaluate chosen cash flows and gives reduce_residual_term the signs it must
 * match. The BootstrapStep supplies curves, fixings and FX spot. Pricing a floating coupon stores
 * its rate in the instrument's coupon, so an evaluation leaves a trace in shared state.
 */
#include "rates/bootstrapping/bootstrap_residuals.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <variant>

#include "indices/rate_index_details.hpp"
#include "quotes/fx_store.hpp"
#include "rate_conventions/interest_rate.hpp"
#include "utils/cv_error.hpp"
#include "utils/internal_fault.hpp"

namespace corvane {
namespace {

// Received flows count positive, paid flows negative.
double leg_sign(const Leg<double>& leg) { return side_sign(leg.side()); }

// Guards the plain legs[0] and legs[1] reads of the callers. More than two legs pass the check,
// but the residuals use the first two alone.
template <class Swap>
const std::vector<Leg<double>>& two_legs(const Swap& swap) {
  if (swap.legs().size() < 2) throw InternalFault("calibration swap " + swap.identifier() + " without two legs");
  return swap.legs();
}

// The residual is a difference of rates, not a PV: a curve forward of 0.0312 over the deposit's
// life against a quote of 0.0300 gives 0.0012.
double deposit_residual(const BootstrapStep& step, const FixedRateDeposit<double>& deposit, double quote) {
  const auto& index = deposit.discount_index();
  if (!index) throw CvError::not_found("Deposit has no market index");
  const BootstrappedCurve* curve = step.get(*index);
  if (curve == nullptr) throw CvError::not_found("Missing curve " + index->to_string() + " for deposit");
  // The deposit's rate is needed for its definition alone; the level compared with the curve is
  // the quote.
  const auto& rate = deposit.leg().rate();
  if (!rate) throw CvError::value_not_set("Deposit rate not set");
  return curve->forward_rate(deposit.start_date(), deposit.maturity_date(), rate->rate_definition()) - quote;
}

// Both strategies return a difference of prices on the base of bond.units(). What changes is the
// meaning of the quote: a price under AnchorPrice, otherwise a yield that must first be turned
// into a price.
double bond_residual(const BootstrapStep& step, const BondCalibration& calibration, double quote) {
  const FixedRateBond<double>& bond = calibration.bond;
  const auto& index = bond.discount_index();
  if (!index) throw CvError::not_found("Fixed-rate bond has no market index");
  const BootstrappedCurve* curve = step.get(*index);
  if (curve == nullptr) throw CvError::not_found("Missing curve " + index->to_string() + " for fixed-rate bond");
  const double price = fixed_leg_price(step, bond.leg(), *curve, bond.units());
  if (calibration.strategy == BondCalibrationStrategy::AnchorPrice) return price - quote;
  // The same leg and price base go into both prices, so the difference vanishes when the curve
  // prices the bond exactly as the quoted yield does.
  return price - yield_price(step, bond.leg(), bond.units(), quote);
}

template <class Swap>
double two_leg_pv(const BootstrapStep& step, const Swap& swap) {
  const auto& legs = two_legs(swap);
  return fixed_float_pv(step, legs[0], legs[1]);
}

double futures_residual(const BootstrapStep& step, const RateFutures& futures) {
  const BootstrappedCurve* curve = step.get(futures.market_index());
  if (curve == nullptr) {
    throw CvError::not_found("Missing curve " + futures.market_index().to_string() + " for rate futures");
  }
  // No convexity adjustment: the futures rate is matched as if it were the forward.
  const double implied_rate = (100.0 - futures.futures_price()) / 100.0;
  return curve->forward_rate(futures.start_date(), futures.end_date(), futures.rate_definition()) - implied_rate;
}

// With spot 1.10, base factor 0.98 and quote factor 0.97 the outright is 1.10 · 0.98 / 0.97 ≈
// 1.1113. Against an outright quote of 1.1100 the residual is about 0.0013.
double fx_forward_residual(const BootstrapStep& step, const FxForwardCalibration& calibration, double quote) {
  const FxForward& forward = calibration.forward;
  const double spot = step.fx_spot(forward.base_currency(), forward.quote_currency());
  const BootstrapDiscountPolicy& policy = step.discount_policy();
  // A forward has no legs to take curves from, so the discount policy names one index per
  // currency, and both curves must already be in the step.
  const MarketIndex base_index = policy.discount_index_for_currency(forward.base_currency());
  const MarketIndex quote_index = policy.discount_index_for_currency(forward.quote_currency());
  const BootstrappedCurve* base_curve = step.get(base_index);
  if (base_curve == nullptr) {
    throw CvError::not_found("Missing discount curve " + base_index.to_string() + " for FX forward base currency");
  }
  const BootstrappedCurve* quote_curve = step.get(quote_index);
  if (quote_curve == nullptr) {
    throw CvError::not_found("Missing discount curve " + quote_index.to_string() + " for FX forward quote currency");
  }
  // Covered interest parity: one base unit delivered at T is worth DF_base(T) base units
  // today, that is S · DF_base(T) quote units, or that amount / DF_quote(T) at T.
  const double base_df = base_curve->discount_factor(forward.delivery_date());
  const double quote_df = quote_curve->discount_factor(forward.delivery_date());
  const double outright = spot * base_df / quote_df;
  // Forward points are compared unscaled, in the same units as spot: an outright of 1.1113 over a
  // spot of 1.10 is 0.0113 points. A quote given in pips would have to be divided down before it
  // gets here.
  if (calibration.strategy == FxForwardCalibrationStrategy::AnchorForwardPoints) return outright - spot - quote;
  return outright - quote;
}

// The foreign leg's PV is converted at spot into the domestic currency, the unit of the
// residual.
template <class Swap>
double cross_currency_residual(const BootstrapStep& step, const Swap& swap) {
  // The order of the legs matters: the first is taken as domestic, the second as foreign, and only
  // the second is converted.
  const auto& legs = two_legs(swap);
  const BootstrappedCurve& domestic_discount = step.discount_curve_for_leg(legs[0]);
  const BootstrappedCurve* domestic_forward = step.forward_curve_for_leg(legs[0]);
  const BootstrappedCurve& foreign_discount = step.discount_curve_for_leg(legs[1]);
  const BootstrappedCurve* foreign_forward = step.forward_curve_for_leg(legs[1]);
  // Requested as domestic against foreign, this is the number of foreign units per domestic unit,
  // hence the division below. At 1.25, a foreign PV of -500,000 counts as -400,000 domestic.
  const double spot = step.fx_spot(swap.domestic_currency(), swap.foreign_currency());
  const double domestic_pv = leg_pv(step, legs[0], domestic_discount, domestic_forward);
  const double foreign_pv = leg_pv(step, legs[1], foreign_discount, foreign_forward);
  return domestic_pv + foreign_pv / spot;
}

// The signed sum of accrual fraction × notional × discount factor over the coupons of one
// kind, each accrual measured under the day counter its amount uses: the derivative of the
// leg's PV in the rate (or spread) those coupons pay. Other cash flows do not move with it.
template <class Coupon, class AccrualDayCounter>
double coupon_annuity(const Leg<double>& leg, const BootstrapStep& step, AccrualDayCounter accrual_day_counter) {
  const BootstrappedCurve& curve = step.discount_curve_for_leg(leg);
  const double sign = leg_sign(leg);
  double annuity = 0.0;
  for (const CashflowType<double>& cashflow : leg.cashflows()) {
    // Coupons of another kind are skipped without an error, so a leg that has none of the
    // requested kind gives an annuity of 0.
    if (const auto* coupon = cashflow.template get_if<Coupon>()) {
      const double accrual =
          accrual_day_counter(*coupon).year_fraction(coupon->accrual_start_date(), coupon->accrual_end_date());
      // On a received leg, half a year on 1,000,000 discounted at 0.98 adds 0.5 · 1,000,000 · 0.98
      // = 490,000; on a paid leg it subtracts as much.
      annuity += sign * accrual * coupon->notional() * curve.discount_factor(coupon->payment_date());
    }
  }
  return annuity;
}

// Being noreturn, it can end the default branch of calibration_residual, which has no value to
// return there.
[[noreturn]] void unsupported_for_bootstrapping(CalibrationInstrumentKind kind) {
  throw CvError::invalid_value("Calibration Instrumet of type " + std::string(debug_name(kind)) +
                               " is not supported for curve bootstrapping.");
}

// The rate of a floating coupon on the forward curve: the compounded (or averaged) daily
// rates of an overnight coupon, whose days before the step's reference date must come
// from fixings, or the term forward over the accrual period.
double floating_rate(const BootstrapStep& step, const FloatingRateCoupon<double>& coupon,
                     const BootstrappedCurve& forward, const RateDefinition& index_definition) {
  if (!coupon.is_overnight()) {
    return forward.forward_rate(coupon.accrual_start_date(), coupon.accrual_end_date(), index_definition);
  }
  // Both callables capture one pointer, so they live in std::function's inline buffer:
  // nothing is allocated per coupon.
  const DiscountFunction<double> forward_df = [&forward](Date date) { return forward.discount_factor(date); };
  // Like forward_df, this captures by reference, so it is meant to be used only while this call
  // runs.
  const FixingLookup<double> fixing = [&step](const MarketIndex& index, Date date) { return step.fixing(index, date); };
  return coupon.overnight_rate(step.reference_date(), forward_df, fixing);
}

// One cash flow of a leg as it enters the leg's PV: its signed amount and its discount
// factor. Floating coupons take their rate from `forward` and keep it as their fixing;
// `index_definition` is looked up at the first floating coupon of the leg and kept.
struct SignedFlow {
  // Undiscounted and in the leg's own currency; any conversion at spot is left to the caller.
  double amount;
  double discount_factor;
};

// `index_definition` is a cache owned by the caller and must belong to this leg alone: sharing one
// between two legs would price the second leg's coupons under the first leg's rate definition.
SignedFlow signed_flow(const BootstrapStep& step, const Leg<double>& leg, const CashflowType<double>& cashflow,
                       double sign, const BootstrappedCurve& discount, const BootstrappedCurve* forward,
                       std::optional<RateDefinition>& index_definition) {
  switch (cashflow.kind()) {
    case CashflowKind::FixedRateCoupon: {
      const auto& coupon = *cashflow.get_if<FixedRateCoupon<double>>();
      return {sign * coupon.amount(), discount.discount_factor(coupon.payment_date())};
    }
    case CashflowKind::FloatingRateCoupon: {
      const auto& coupon = *cashflow.get_if<FloatingRateCoupon<double>>();
      const double df = discount.discount_factor(coupon.payment_date());
      if (!leg.forward_index()) {
        throw CvError::invalid_value("Floating leg market index is required for forward rate calculation");
      }
      if (!index_definition) index_definition = leg.forward_index()->rate_index_details()->rate_definition();
      // The forward curve is checked only once a floating coupon needs it. Legs of fixed flows can
      // therefore be priced with a null pointer, as fixed_leg_price does.
      if (forward == nullptr) throw CvError::value_not_set("Missing forward curve");
      // The coupon is shared with the calibration instrument and keeps the last rate set;
      // its amount is taken at that rate without reading it back.
      const double rate = floating_rate(step, coupon, *forward, *index_definition);
      coupon.set_fixing(rate);
      return {sign * coupon.amount_at_rate(rate), df};
    }
    case CashflowKind::Redemption: {
      const auto& redemption = *cashflow.get_if<Redemption>();
      return {sign * redemption.amount(), discount.discount_factor(redemption.payment_date())};
    }
    case CashflowKind::Disbursement: {
      // The notional paid out at the start counts against the leg.
      const auto& disbursement = *cashflow.get_if<Disbursement>();
      // For a disbursement of 1,000,000, a received leg enters -1,000,000 and a paid leg
      // +1,000,000, the reverse of their redemptions.
      return {-sign * disbursement.amount(), discount.discount_factor(disbursement.payment_date())};
    }
    // Spelled out instead of left to a default, so that compilers which warn about unhandled
    // enumerators point here when a kind is added. These fall through to the throw below.
    case CashflowKind::OptionEmbeddedCoupon:
    case CashflowKind::ConstantAmount:
    case CashflowKind::OptionEmbeddedCashflow: break;
  }
  throw CvError::invalid_value("Unsupported cashflow type for PV calculation");
}

// The legs whose cash flows sum to the residual, and the factor each leg's PV enters
// with: both legs of a swap at 1, the foreign leg of a cross-currency swap at 1 / spot.
struct ResidualLegs {
  // Points into the instrument, which must outlive this struct. Null marks an instrument whose
  // residual is not a sum over cash flows.
  const std::vector<Leg<double>>* legs = nullptr;
  bool cross_currency = false;
  // The currencies have meaning only when cross_currency is true; otherwise the defaults are mere
  // filler and are not read.
  Currency domestic = Currency::USD;
  Currency foreign = Currency::USD;
};

// Must agree with calibration_residual on which kinds are priced as two legs and which of them
// convert the second leg at spot, or the termwise sum would no longer match the full residual.
ResidualLegs residual_legs(const CalibrationInstrument& instrument) {
  const auto& product = instrument.instrument.variant();
  switch (instrument.instrument.kind()) {
    // Only the pointer is given; the remaining members keep their defaults, which mean a single
    // currency.
    case CalibrationInstrumentKind::OIS: return {&two_legs(std::get<OvernightIndexSwap>(product))};
    case CalibrationInstrumentKind::Swap: return {&two_legs(std::get<Swap<double>>(product))};
    case CalibrationInstrumentKind::BasisSwap: return {&two_legs(std::get<BasisSwap<double>>(product))};
    case CalibrationInstrumentKind::FixFloatCrossCurrencySwap: {
      const auto& swap = std::get<FixFloatCrossCurrencySwap<double>>(product);
      return {&two_legs(swap), true, swap.domestic_currency(), swap.foreign_currency()};
    }
    case CalibrationInstrumentKind::FloatFloatCrossCurrencySwap: {
      const auto& swap = std::get<FloatFloatCrossCurrencySwap<double>>(product);
      return {&two_legs(swap), true, swap.domestic_currency(), swap.foreign_currency()};
    }
    // Deposits, bonds, futures and FX forwards end here along with the kinds that cannot be
    // bootstrapped: all get null legs.
    default: return {};
  }
}

}  // namespace

// The sign of the leg is applied inside, so PVs of a received and a paid leg are added, not
// subtracted. An empty leg is worth 0.
double leg_pv(const BootstrapStep& step, const Leg<double>& leg, const BootstrappedCurve& discount,
              const BootstrappedCurve* forward) {
  const double sign = leg_sign(leg);
  // Looked up once per leg: the conventions object is built on every request.
  std::optional<RateDefinition> index_definition;
  double pv = 0.0;
  for (const CashflowType<double>& cashflow : leg.cashflows()) {
    const SignedFlow flow = signed_flow(step, leg, cashflow, sign, discount, forward, index_definition);
    // fma rounds once per flow, while residual_terms rounds the product and the sum separately.
    // The two can differ in the last digits and should be compared with a tolerance.
    pv = std::fma(flow.amount, flow.discount_factor, pv);
  }
  return pv;
}

// Terms are numbered through the first leg and on into the second. For an instrument whose
// residual is no such sum the count is 0, which callers can test before residual_terms, since that
// throws for it.
std::size_t residual_term_count(const CalibrationInstrument& instrument) {
  const ResidualLegs legs = residual_legs(instrument);
  if (legs.legs == nullptr) return 0;
  return (*legs.legs)[0].cashflows().size() + (*legs.legs)[1].cashflows().size();
}

// Sums only the requested cash flows; over all term numbers once each, it gives
// calibration_residual up to rounding. With 5 flows in the first leg and 9 in the second, term 7
// is position 2 of the second leg and term 14 is out of range. A repeated number is counted again,
// and an empty list gives 0.
double residual_terms(const BootstrapStep& step, const CalibrationInstrument& instrument,
                      std::span<const std::size_t> terms) {
  const ResidualLegs residual = residual_legs(instrument);
  if (residual.legs == nullptr) throw InternalFault("the residual of this instrument is no sum over cash flows");
  const auto& legs = *residual.legs;
  const std::size_t first_leg_size = legs[0].cashflows().size();
  // One slot per leg, filled at the first term that falls in it. A leg without requested terms
  // needs no curves, and spot is not read unless the second leg is touched.
  const BootstrappedCurve* discount[2] = {nullptr, nullptr};
  const BootstrappedCurve* forward[2] = {nullptr, nullptr};
  std::optional<RateDefinition> index_definition[2];
  double spot = 1.0;
  double sum = 0.0;
  for (const std::size_t term : terms) {
    const std::size_t leg = term < first_leg_size ? 0 : 1;
    const std::size_t position = leg == 0 ? term : term - first_leg_size;
    if (position >= legs[leg].cashflows().size()) throw InternalFault("residual term outside the instrument's legs");
    // The discount pointer doubles as the mark that the leg is set up. The forward pointer could
    // not serve, as it may be null for a leg without floating coupons.
    if (discount[leg] == nullptr) {
      discount[leg] = &step.discount_curve_for_leg(legs[leg]);
      forward[leg] = step.forward_curve_for_leg(legs[leg]);
      if (leg == 1 && residual.cross_currency) spot = step.fx_spot(residual.domestic, residual.foreign);
    }
    const SignedFlow flow = signed_flow(step, legs[leg], legs[leg].cashflows()[position], leg_sign(legs[leg]),
                                        *discount[leg], forward[leg], index_definition[leg]);
    const double value = flow.amount * flow.discount_factor;
    // The same conversion as in cross_currency_residual, applied per flow instead of to the whole
    // leg PV.
    sum += leg == 1 && residual.cross_currency ? value / spot : value;
  }
  return sum;
}

// Tells whether evaluating the residual asks the step for an FX spot. It has to follow the
// formulas: a kind whose residual starts to call fx_spot must move to the true group.
bool reads_fx_spot(const CalibrationInstrument& instrument) {
  switch (instrument.instrument.kind()) {
    case CalibrationInstrumentKind::FixedRateDeposit:
    case CalibrationInstrumentKind::FixedRateBond:
    case CalibrationInstrumentKind::OIS:
    case CalibrationInstrumentKind::Swap:
    case CalibrationInstrumentKind::BasisSwap:
    case CalibrationInstrumentKind::RateFutures: return false;
    case CalibrationInstrumentKind::FxForward:
    case CalibrationInstrumentKind::FixFloatCrossCurrencySwap:
    case CalibrationInstrumentKind::FloatFloatCrossCurrencySwap: return true;
    // Refused by calibration_residual; counted as reading, so that evaluating them
    // reports it.
    case CalibrationInstrumentKind::EquityCall:
    case CalibrationInstrumentKind::EquityPut:
    case CalibrationInstrumentKind::FxCall:
    case CalibrationInstrumentKind::FxPut:
    case CalibrationInstrumentKind::CapFloor:
    case CalibrationInstrumentKind::CapletFloorlet:
    case CalibrationInstrumentKind::EuropeanSwaption: return true;
  }
  // Reached only by a value outside the cases above, which is treated like the refused kinds.
  return true;
}

// Rewrites one term as a fixed amount plus the curve dates it depends on, so that its value can be
// formed again from discount factors. An empty result means the term has no such form here; a term
// number beyond both legs is an error instead. Numbering is that of residual_terms.
std::optional<ReducedResidualTerm> reduce_residual_term(const BootstrapStep& step,
                                                        const CalibrationInstrument& instrument, std::size_t term) {
  const ResidualLegs residual = residual_legs(instrument);
  // The fields filled below carry no spot factor, so cross-currency swaps are turned away as a
  // whole, their domestic leg included.
  if (residual.legs == nullptr || residual.cross_currency) return std::nullopt;
  const auto& legs = *residual.legs;
  const std::size_t first_leg_size = legs[0].cashflows().size();
  const std::size_t leg_number = term < first_leg_size ? 0 : 1;
  const Leg<double>& leg = legs[leg_number];
  const std::size_t position = term < first_leg_size ? term : term - first_leg_size;
  if (position >= leg.cashflows().size()) throw InternalFault("residual term outside the instrument's legs");
  const CashflowType<double>& cashflow = leg.cashflows()[position];
  const BootstrappedCurve* discount = &step.discount_curve_for_leg(leg);
  // The signs and amounts as signed_flow forms them.
  const double sign = leg_sign(leg);
  // The fixed-amount cases leave the kind at its default; only an overnight coupon changes it.
  ReducedResidualTerm reduced;
  reduced.leg = leg_number;
  switch (cashflow.kind()) {
    case CashflowKind::FixedRateCoupon: {
      const auto& coupon = *cashflow.get_if<FixedRateCoupon<double>>();
      reduced.amount = sign * coupon.amount();
      reduced.payment = {discount, coupon.payment_date()};
      return reduced;
    }
    case CashflowKind::Redemption: {
      const auto& redemption = *cashflow.get_if<Redemption>();
      reduced.amount = sign * redemption.amount();
      reduced.payment = {discount, redemption.payment_date()};
      return reduced;
    }
    case CashflowKind::Disbursement: {
      const auto& disbursement = *cashflow.get_if<Disbursement>();
      reduced.amount = -sign * disbursement.amount();
      reduced.payment = {discount, disbursement.payment_date()};
      return reduced;
    }
    case CashflowKind::FloatingRateCoupon: {
      const auto& coupon = *cashflow.get_if<FloatingRateCoupon<double>>();
      if (!coupon.is_overnight()) return std::nullopt;
      const BootstrappedCurve* forward = step.forward_curve_for_leg(leg);
      // Where signed_flow would throw, this just declines, leaving the error to the full
      // evaluation of the term.
      if (forward == nullptr) return std::nullopt;
      const FixingLookup<double> fixing = [&step](const MarketIndex& index, Date date) {
        return step.fixing(index, date);
      };
      // The coupon decides, from the reference date and the fixings, whether its rate reduces to a
      // ratio of discount factors. Without a value the term stays unreduced.
      const std::optional<double> accrual = coupon.discount_ratio_accrual_fraction(step.reference_date(), fixing);
      if (!accrual) return std::nullopt;
      reduced.kind = ReducedResidualTerm::Kind::DiscountRatio;
      // Only the sign is stored: the coupon's amount depends on its rate, which moves with the
      // forward curve at the start and end dates below.
      reduced.amount = sign;
      reduced.payment = {discount, coupon.payment_date()};
      reduced.start = {forward, coupon.accrual_start_date()};
      reduced.end = {forward, coupon.accrual_end_date()};
      // A plain pointer into the instrument, which must therefore outlive the reduced term, just
      // as the curves behind the payment, start and end entries must.
      reduced.coupon = &coupon;
      reduced.accrual_fraction = *accrual;
      return reduced;
    }
    case CashflowKind::OptionEmbeddedCoupon:
    case CashflowKind::ConstantAmount:
    case CashflowKind::OptionEmbeddedCashflow: break;
  }
  return std::nullopt;
}

// Despite the name, either leg may be fixed or floating; basis swaps come through here too. No
// currency is converted, so both legs must be in the same one.
double fixed_float_pv(const BootstrapStep& step, const Leg<double>& first, const Leg<double>& second) {
  const BootstrappedCurve& first_discount = step.discount_curve_for_leg(first);
  const BootstrappedCurve* first_forward = step.forward_curve_for_leg(first);
  const double first_pv = leg_pv(step, first, first_discount, first_forward);
  const BootstrappedCurve& second_discount = step.discount_curve_for_leg(second);
  const BootstrappedCurve* second_forward = step.forward_curve_for_leg(second);
  return first_pv + leg_pv(step, second, second_discount, second_forward);
}

// Take a base of 100 and 1,000,000 disbursed at a factor of 1, with coupons and redemption worth
// 1,020,000. A received leg has a PV of 20,000, and 100 · (20,000 + 1,000,000) / 1,000,000 = 102.
// A paid leg has -20,000, which the division by its sign turns back, giving the same price.
double fixed_leg_price(const BootstrapStep& step, const Leg<double>& leg, const BootstrappedCurve& curve,
                       double price_base) {
  // No forward curve is passed, so a floating coupon in the leg makes this throw.
  const double pv = leg_pv(step, leg, curve, nullptr);
  double disbursed = 0.0;
  double disbursed_value = 0.0;
  for (const CashflowType<double>& cashflow : leg.cashflows()) {
    if (const auto* disbursement = cashflow.get_if<Disbursement>()) {
      disbursed += disbursement->amount();
      disbursed_value += disbursement->amount() * curve.discount_factor(disbursement->payment_date());
    }
  }
  // The price is per unit disbursed, so a leg with no disbursement, or with amounts that cancel,
  // would divide by zero.
  if (std::fabs(disbursed) < std::numeric_limits<double>::epsilon()) {
    throw CvError::invalid_value("Cannot normalize fixed-leg price without an initial disbursement");
  }
  // The coupons and redemptions alone, unsigned: the disbursement is what the price buys.
  return price_base * (pv / leg_sign(leg) + disbursed_value) / disbursed;
}

// Prices the leg from the yield alone: it builds a temporary flat curve and hands it to
// fixed_leg_price, so that a yield quote and a curve price follow the same formula. The step's own
// curves do not enter the discounting.
double yield_price(const BootstrapStep& step, const Leg<double>& leg, double price_base, double yield) {
  std::optional<Date> start;
  for (const CashflowType<double>& cashflow : leg.cashflows()) {
    if (const auto* disbursement = cashflow.get_if<Disbursement>()) {
      // With several disbursements the earliest one sets the origin of the curve, whatever their
      // order in the leg.
      if (!start || disbursement->payment_date() < *start) start = disbursement->payment_date();
    }
  }
  if (!start) throw CvError::value_not_set("Initial disbursement date for yield calibration");
  if (!leg.rate()) throw CvError::value_not_set("Fixed-leg rate definition");
  const RateDefinition& definition = leg.rate()->rate_definition();

  std::vector<Date> dates;
  dates.reserve(leg.cashflows().size());
  for (const CashflowType<double>& cashflow : leg.cashflows()) {
    switch (cashflow.kind()) {
      case CashflowKind::FixedRateCoupon:
        dates.push_back(cashflow.get_if<FixedRateCoupon<double>>()->payment_date());
        break;
      case CashflowKind::Redemption: dates.push_back(cashflow.get_if<Redemption>()->payment_date()); break;
      case CashflowKind::Disbursement: dates.push_back(cashflow.get_if<Disbursement>()->payment_date()); break;
      // Anything else is refused before a curve is built, since a single yield cannot supply the
      // rate of a floating coupon.
      default: throw CvError::invalid_value("Yield calibration requires a fixed-rate leg");
    }
  }
  // Flows may be unordered and share dates, such as a last coupon paid with the redemption. Each
  // date must give one node, in rising order.
  std::sort(dates.begin(), dates.end());
  dates.erase(std::unique(dates.begin(), dates.end()), dates.end());

  // A flat curve at the yield, seen from the initial disbursement: the bond-market
  // convention of discounting every flow at one rate under the coupons' own definition.
  const InterestRate<double> rate(yield, definition);
  // The first node is the initial disbursement itself: time 0, factor 1.
  std::vector<double> times{0.0};
  std::vector<double> discount_factors{1.0};
  times.reserve(dates.size() + 1);
  discount_factors.reserve(dates.size() + 1);
  for (const Date date : dates) {
    // The start date already has its node; a second one at time 0 would repeat it.
    if (date <= *start) continue;
    const double tau = definition.day_counter().year_fraction(*start, date);
    times.push_back(tau);
    // For example, a yield of 0.04 compounded annually gives 1 / 1.04² ≈ 0.9246 at tau = 2.
    discount_factors.push_back(rate.discount_factor(tau));
  }
  // Every coupon reads this curve: its nodes are checked once, here.
  const BootstrappedCurve curve =
      make_checked_curve(std::move(times), std::move(discount_factors), MarketIndex::other("fixed-rate-bond-yield"),
                         *start, Interpolator::LogLinear, definition.day_counter());
  // Each payment date after the start is a node of the curve, measured with the same day counter,
  // so the choice of interpolator does not shape the price.
  return fixed_leg_price(step, leg, curve, price_base);
}

// How much the leg's PV moves per unit of fixed rate, with the curves held still. Day counts come
// from each coupon's own rate definition.
double fixed_leg_annuity(const Leg<double>& leg, const BootstrapStep& step) {
  return coupon_annuity<FixedRateCoupon<double>>(leg, step, [](const FixedRateCoupon<double>& coupon) {
    return coupon.rate().rate_definition().day_counter();
  });
}

// The counterpart for a spread over the floating rate, using the day counter held by the coupon
// itself.
double floating_leg_annuity(const Leg<double>& leg, const BootstrapStep& step) {
  return coupon_annuity<FloatingRateCoupon<double>>(
      leg, step, [](const FloatingRateCoupon<double>& coupon) { return coupon.day_counter(); });
}

// Zero means the curves reproduce the instrument. Units differ by kind: a rate for deposits and
// futures, a price for bonds, an exchange rate for FX forwards and a currency amount for swaps, so
// sizes are not comparable across kinds. Only deposits, bonds and FX forwards use `quote`; the
// others are priced from terms held in the product.
double calibration_residual(const BootstrapStep& step, const CalibrationInstrument& instrument) {
  const auto& product = instrument.instrument.variant();
  const double quote = instrument.value;
  switch (instrument.instrument.kind()) {
    case CalibrationInstrumentKind::FixedRateDeposit:
      return deposit_residual(step, std::get<FixedRateDeposit<double>>(product), quote);
    case CalibrationInstrumentKind::FixedRateBond:
      return bond_residual(step, std::get<BondCalibration>(product), quote);
    case CalibrationInstrumentKind::OIS: return two_leg_pv(step, std::get<OvernightIndexSwap>(product));
    case CalibrationInstrumentKind::Swap: return two_leg_pv(step, std::get<Swap<double>>(product));
    case CalibrationInstrumentKind::BasisSwap: return two_leg_pv(step, std::get<BasisSwap<double>>(product));
    case CalibrationInstrumentKind::RateFutures: return futures_residual(step, std::get<RateFutures>(product));
    case CalibrationInstrumentKind::FxForward:
      return fx_forward_residual(step, std::get<FxForwardCalibration>(product), quote);
    case CalibrationInstrumentKind::FixFloatCrossCurrencySwap:
      return cross_currency_residual(step, std::get<FixFloatCrossCurrencySwap<double>>(product));
    case CalibrationInstrumentKind::FloatFloatCrossCurrencySwap:
      return cross_currency_residual(step, std::get<FloatFloatCrossCurrencySwap<double>>(product));
    default: unsupported_for_bootstrapping(instrument.instrument.kind());
  }
}

// Adds the pillar label to a CvError, so that a failure within a whole set of instruments names
// the one that caused it.
double calibration_residual_in_context(const BootstrapStep& step, const CalibrationInstrument& instrument) {
  try {
    return calibration_residual(step, instrument);
  } catch (const CvError& e) {
    throw CvError::context("pricing calibration instrument '" + instrument.pillar_label() + "'", e);
  }
}

// Results keep the order of the instruments. The first failure ends the run with its exception,
// and no partial results are returned.
std::vector<double> calibration_residuals(const BootstrapStep& step,
                                          std::span<const CalibrationInstrument> instruments) {
  std::vector<double> residuals;
  residuals.reserve(instruments.size());
  for (const CalibrationInstrument& instrument : instruments) {
    residuals.push_back(calibration_residual_in_context(step, instrument));
  }
  return residuals;
}

// The derivative of calibration_residual in the quote with the curves held fixed. A change to the
// sign or the scaling of a residual must be repeated here.
double quote_sensitivity(const BootstrapStep& step, const CalibrationInstrument& instrument) {
  const auto& product = instrument.instrument.variant();
  switch (instrument.instrument.kind()) {
    case CalibrationInstrumentKind::FixedRateDeposit:
    // The quote is subtracted as it stands in both residuals, whether it is an outright or forward
    // points.
    case CalibrationInstrumentKind::FxForward: return -1.0;
    case CalibrationInstrumentKind::FixedRateBond: {
      const auto& calibration = std::get<BondCalibration>(product);
      if (calibration.strategy == BondCalibrationStrategy::AnchorPrice) return -1.0;
      // The yield price has no closed-form derivative through the flat-curve build, so it
      // is differenced centrally over a hundredth of a basis point.
      const Leg<double>& leg = calibration.bond.leg();
      const double base = calibration.bond.units();
      const double up = yield_price(step, leg, base, instrument.value + 1e-6);
      const double down = yield_price(step, leg, base, instrument.value - 1e-6);
      // The yield price enters the residual with a minus sign. If it is 99.99955 at the upper
      // yield and 100.00045 at the lower, the result is 0.0009 / 2e-6 = 450.
      return -(up - down) / 2e-6;
    }
    case CalibrationInstrumentKind::OIS:
      // The quote is taken as the fixed rate of the first leg, so that leg must be the fixed one:
      // fixed coupons placed in the second leg would not be counted.
      return fixed_leg_annuity(two_legs(std::get<OvernightIndexSwap>(product))[0], step);
    case CalibrationInstrumentKind::Swap: return fixed_leg_annuity(two_legs(std::get<Swap<double>>(product))[0], step);
    case CalibrationInstrumentKind::FixFloatCrossCurrencySwap:
      return fixed_leg_annuity(two_legs(std::get<FixFloatCrossCurrencySwap<double>>(product))[0], step);
    case CalibrationInstrumentKind::BasisSwap:
      // With no fixed leg, the quote is treated as a spread on the first leg's floating coupons.
      return floating_leg_annuity(two_legs(std::get<BasisSwap<double>>(product))[0], step);
    case CalibrationInstrumentKind::FloatFloatCrossCurrencySwap:
      return floating_leg_annuity(two_legs(std::get<FloatFloatCrossCurrencySwap<double>>(product))[0], step);
    // One point more in price lowers the implied rate by 0.01, and the residual subtracts that
    // rate, so it rises by 0.01.
    case CalibrationInstrumentKind::RateFutures: return 0.01;
    default: throw CvError::invalid_value("Unsupported instrument type for quote sensitivity");
  }
}

}  // namespace corvane
