/*
 * Builds, checks and converts the cash flows of a leg. A coupon definition comes out of floating()
 * with placeholder dates and passes through for_period, which validates it and then stamps real
 * dates and a notional on a new coupon; fixed_cashflow and floating_cashflow make a dated coupon
 * in one step and validate it afterwards. The to_dual overloads rebuild plain cash flows over
 * Dual, where the order in which numbers are created matters to the tape. Templates are
 * instantiated here for double and Dual only.
 */
#include "instruments/cashflows/cashflow_type.hpp"

#include <array>
#include <cmath>

#include "utils/cv_error.hpp"

namespace corvane {

// Legs grow by moving their cash flows; a throwing move would make vectors copy instead.
static_assert(std::is_nothrow_move_constructible_v<CashflowType<double>>);

namespace {

// The placeholder dates of a coupon definition.
Date placeholder_date() { return Date(1970, 1, 1); }

// Tests the plain number inside T, so the same check serves double and Dual; NaN and both
// infinities are rejected.
template <Scalar T>
void require_finite_rate(const T& rate) {
  if (!std::isfinite(value(rate))) throw CvError::invalid_value("Coupon rates and spreads must be finite");
}

// The capped and/or floored payoff on the raw fixing; bounds net of the spread.
PayoffOps collar_payoff(double spread, std::optional<double> floor, std::optional<double> cap) {
  // Bounds are quoted on the all-in rate but the payoff sees the raw fixing, so the spread is
  // taken off each. With spread 0.001, cap 0.05 and floor 0.01 the payoff is max(min(fixing,
  // 0.049), 0.009); a fixing of 0.06 gives 0.049, which is 0.05 once the spread is added.
  PayoffOps payoff = PayoffOps::underlying();
  if (cap) payoff = PayoffOps::min(std::move(payoff), PayoffOps::constant(*cap - spread));
  // The floor wraps the capped payoff, so it wins if it lies above the cap.
  if (floor) payoff = PayoffOps::max(std::move(payoff), PayoffOps::constant(*floor - spread));
  return payoff;
}

}  // namespace

// The enumerator's value is the array position, so the names must stay in the order of
// CashflowKind, and a new kind needs its name at the same place. The lookup has no bounds check.
std::string_view kind_name(CashflowKind kind) {
  static constexpr std::array<std::string_view, 7> kNames = {
      "FixedRateCoupon", "FloatingRateCoupon", "OptionEmbeddedCoupon",   "Redemption",
      "Disbursement",    "ConstantAmount",     "OptionEmbeddedCashflow",
  };
  return kNames[static_cast<std::size_t>(kind)];
}

template <Scalar T>
std::optional<Date> CashflowType<T>::payment_date() const {
  return std::visit(
      [](const auto& c) -> std::optional<Date> {
        // The choice is made at compile time, so the call to payment_date() is not even compiled
        // for the option-embedded cash flow.
        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(c)>, OptionEmbeddedCashflow<T>>) {
          return std::nullopt;
        } else {
          return c.payment_date();
        }
      },
      value_);
}

template <Scalar T>
CashflowType<T> CashflowType<T>::floating(MarketIndex market_index, T spread, std::optional<double> floor,
                                          std::optional<double> cap) {
  const Date placeholder = placeholder_date();
  if (floor || cap) {
    // The payoff is built in its own statement because the next one moves the spread away.
    PayoffOps payoff = collar_payoff(value(spread), floor, cap);
    return OptionEmbeddedCoupon<T>(std::move(payoff), std::move(market_index), 1.0, std::move(spread), placeholder,
                                   placeholder, placeholder);
  }
  return FloatingRateCoupon<T>(std::move(market_index), placeholder, placeholder, placeholder, 1.0, std::move(spread));
}

// Works for definitions and dated coupons alike, since it reads neither dates nor notional; a
// caller that needs those checked must do so itself, as for_period does.
template <Scalar T>
void CashflowType<T>::validate_coupon(const CashflowType& cashflow) {
  switch (cashflow.kind()) {
    case CashflowKind::FixedRateCoupon:
      require_finite_rate(std::get<FixedRateCoupon<T>>(cashflow.value_).rate().rate());
      return;
    case CashflowKind::FloatingRateCoupon:
      require_finite_rate(std::get<FloatingRateCoupon<T>>(cashflow.value_).spread());
      return;
    case CashflowKind::OptionEmbeddedCoupon: {
      const auto& coupon = std::get<OptionEmbeddedCoupon<T>>(cashflow.value_);
      validate_coupon_payoff(coupon.payoff());
      require_finite_rate(coupon.spread());
      return;
    }
    default:
      throw CvError::invalid_value("Coupon schedules require coupon cashflows");
  }
}

template <Scalar T>
CashflowType<T> CashflowType<T>::for_period(Date accrual_start_date, Date accrual_end_date, Date payment_date,
                                            const std::optional<RateDefinition>& rate_definition,
                                            double notional) const {
  // Must come first: it throws for non-coupon kinds, which is why the default branch below can
  // take the value as an OptionEmbeddedCoupon without asking.
  validate_coupon(*this);
  // A NaN notional fails isfinite. An empty accrual period is refused, while a payment on the
  // accrual end date itself is accepted.
  if (!std::isfinite(notional) || !(notional > 0.0) || !(accrual_start_date < accrual_end_date) ||
      payment_date < accrual_end_date) {
    throw CvError::invalid_value("Invalid coupon notional or accrual period");
  }
  switch (kind()) {
    case CashflowKind::FixedRateCoupon: {
      const auto& fixed = std::get<FixedRateCoupon<T>>(value_);
      // Only the rate definition can be overridden; the rate number is taken from this definition
      // either way.
      InterestRate<T> rate(fixed.rate().rate(), rate_definition ? *rate_definition : fixed.rate().rate_definition());
      return FixedRateCoupon<T>(std::move(rate), notional, accrual_start_date, accrual_end_date, payment_date);
    }
    case CashflowKind::FloatingRateCoupon: {
      const auto& floating = std::get<FloatingRateCoupon<T>>(value_);
      FloatingRateCoupon<T> coupon(floating.market_index(), accrual_start_date, accrual_end_date, payment_date,
                                   notional, floating.spread());
      // The constructor takes no overnight conventions, so they are carried over separately;
      // without this step an overnight definition would lose them in each period's coupon.
      if (floating.overnight_conventions()) coupon.set_overnight_conventions(*floating.overnight_conventions());
      return coupon;
    }
    default: {
      const auto& option = std::get<OptionEmbeddedCoupon<T>>(value_);
      return OptionEmbeddedCoupon<T>(option.payoff(), option.market_index(), notional, option.spread(),
                                     accrual_start_date, accrual_end_date, payment_date);
    }
  }
}

// The member bodies live in this source file and the header declares these instantiations extern,
// so a further scalar type would need its own line in both places.
template class CashflowType<double>;
template class CashflowType<Dual>;

template <Scalar T>
CashflowType<T> fixed_cashflow(InterestRate<T> rate, Date accrual_start_date, Date accrual_end_date,
                               Date payment_date, double notional) {
  CashflowType<T> coupon =
      FixedRateCoupon<T>(std::move(rate), notional, accrual_start_date, accrual_end_date, payment_date);
  // The check reads the finished coupon because the rate has already been moved into it. A bad
  // notional or date order is not caught here.
  CashflowType<T>::validate_coupon(coupon);
  return coupon;
}

template <Scalar T>
CashflowType<T> floating_cashflow(MarketIndex market_index, std::optional<double> floor, std::optional<double> cap,
                                  Date accrual_start_date, Date accrual_end_date, Date payment_date, double notional,
                                  T spread) {
  // Without bounds a plain floating coupon is made, so the result stays a linear kind; a single
  // bound is enough to switch to the option-embedded kind.
  if (!floor && !cap) {
    CashflowType<T> coupon = FloatingRateCoupon<T>(std::move(market_index), accrual_start_date, accrual_end_date,
                                                   payment_date, notional, std::move(spread));
    CashflowType<T>::validate_coupon(coupon);
    return coupon;
  }
  // Reads the spread before it is moved into the coupon below. Validation afterwards covers this
  // payoff as well as the spread.
  PayoffOps payoff = collar_payoff(value(spread), floor, cap);
  CashflowType<T> coupon = OptionEmbeddedCoupon<T>(std::move(payoff), std::move(market_index), notional,
                                                   std::move(spread), accrual_start_date, accrual_end_date,
                                                   payment_date);
  CashflowType<T>::validate_coupon(coupon);
  return coupon;
}

template CashflowType<double> fixed_cashflow<double>(InterestRate<double>, Date, Date, Date, double);
template CashflowType<Dual> fixed_cashflow<Dual>(InterestRate<Dual>, Date, Date, Date, double);
template CashflowType<double> floating_cashflow<double>(MarketIndex, std::optional<double>, std::optional<double>,
                                                       Date, Date, Date, double, double);
template CashflowType<Dual> floating_cashflow<Dual>(MarketIndex, std::optional<double>, std::optional<double>, Date,
                                                   Date, Date, double, Dual);

FixedRateCoupon<Dual> to_dual(const FixedRateCoupon<double>& coupon) {
  InterestRate<Dual> rate(Dual(coupon.rate().rate()), coupon.rate().rate_definition());
  return FixedRateCoupon<Dual>(std::move(rate), coupon.notional(), coupon.accrual_start_date(),
                               coupon.accrual_end_date(), coupon.payment_date());
}

FloatingRateCoupon<Dual> to_dual(const FloatingRateCoupon<double>& coupon) {
  const std::optional<double> fixing = coupon.fixing();
  FloatingRateCoupon<Dual> converted(coupon.market_index(), coupon.accrual_start_date(), coupon.accrual_end_date(),
                                     coupon.payment_date(), coupon.notional(), Dual(coupon.spread()));
  if (coupon.overnight_conventions()) converted.set_overnight_conventions(*coupon.overnight_conventions());
  // The fixing's Dual is created only now, after the constructor call has made the spread's, which
  // gives the spread-then-fixing order the header promises. A coupon without a fixing stays
  // without one.
  if (fixing) converted.set_fixing(Dual(*fixing));
  return converted;
}

OptionEmbeddedCoupon<Dual> to_dual(const OptionEmbeddedCoupon<double>& coupon) {
  // Here the fixing's Dual is made before the constructor call creates the spread's, the reverse
  // of the floating coupon. Moving this below the construction would change the order of the tape
  // leaves.
  std::optional<Dual> fixing;
  if (coupon.fixing()) fixing = Dual(*coupon.fixing());
  OptionEmbeddedCoupon<Dual> converted(coupon.payoff(), coupon.market_index(), coupon.notional(),
                                       Dual(coupon.spread()), coupon.accrual_start_date(),
                                       coupon.accrual_end_date(), coupon.payment_date());
  if (fixing) converted.set_fixing(*fixing);
  return converted;
}

OptionEmbeddedCashflow<Dual> to_dual(const OptionEmbeddedCashflow<double>& cashflow) {
  return OptionEmbeddedCashflow<Dual>(cashflow.payoff(), cashflow.market_index(), Dual(cashflow.notional()));
}

CashflowType<Dual> to_dual(const CashflowType<double>& cashflow) {
  return cashflow.visit([](const auto& c) -> CashflowType<Dual> {
    using K = std::remove_cvref_t<decltype(c)>;
    // These three kinds do not depend on T and are the same types in both variants, so a copy
    // converts directly into the Dual cash flow.
    if constexpr (std::is_same_v<K, Redemption> || std::is_same_v<K, Disbursement> ||
                  std::is_same_v<K, ConstantAmount>) {
      return c;
    } else {
      // Overload resolution on the concrete kind picks one of the four functions above, not this
      // one again.
      return to_dual(c);
    }
  });
}

// Stops at the first cash flow that does not fit, so one fixed coupon, redemption or coupon on
// another index makes the whole leg false. The null test comes first because get_if returns null
// for other kinds.
template <Scalar T>
bool is_overnight_leg(const std::vector<CashflowType<T>>& cashflows, const MarketIndex& index) {
  for (const CashflowType<T>& cashflow : cashflows) {
    const auto* coupon = cashflow.template get_if<FloatingRateCoupon<T>>();
    if (coupon == nullptr || !coupon->is_overnight() || !(coupon->market_index() == index)) return false;
  }
  return true;
}

template bool is_overnight_leg<double>(const std::vector<CashflowType<double>>&, const MarketIndex&);
template bool is_overnight_leg<Dual>(const std::vector<CashflowType<Dual>>&, const MarketIndex&);

}  // namespace corvane
