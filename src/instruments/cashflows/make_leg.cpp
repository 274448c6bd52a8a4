/*
 * Gathers the settings of a leg and turns them into its dates, cash flows and finished Leg. The
 * setters are const and return a builder, so a chain must go on from the returned value. build()
 * checks the settings and then takes one of two paths: explicit principal maps become flows
 * directly, while the other structures get a schedule, payment dates, an opening disbursement and
 * then redemptions and coupons. Coupons accrue between schedule dates, but money moves on the
 * payment dates, which may differ.
 */
#include "instruments/cashflows/make_leg.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "instruments/cashflows/leg_generators.hpp"
#include "instruments/cashflows/notional_schedule.hpp"
#include "instruments/cashflows/simple_cashflows.hpp"
#include "time/schedule.hpp"
#include "utils/cv_error.hpp"
#include "utils/json_errors.hpp"

namespace corvane {
namespace {

// Turns an unset option into an error that carries the setting's name. The result refers into the
// option itself, so it must not outlive the builder.
template <class V>
const V& required(const std::optional<V>& setting, const char* name) {
  if (!setting) throw CvError::value_not_set(name);
  return *setting;
}

// The first and last date of an explicit leg given no principal flow at all.
const Date kNoPrincipalDate(1970, 1, 1);

}  // namespace

template <Scalar T>
MakeLeg<T>::MakeLeg(AssetClass asset_class) : asset_class_(asset_class) {}

template <Scalar T>
MakeLeg<T> MakeLeg<T>::with_start_date(Date date) const {
  return with(&MakeLeg::start_date_, date);
}
template <Scalar T>
MakeLeg<T> MakeLeg<T>::with_end_date(Date date) const {
  return with(&MakeLeg::end_date_, date);
}
// Read only when no end date is set; an end date takes precedence over the tenor.
template <Scalar T>
MakeLeg<T> MakeLeg<T>::with_tenor(Period tenor) const {
  return with(&MakeLeg::tenor_, tenor);
}
template <Scalar T>
MakeLeg<T> MakeLeg<T>::with_first_coupon_date(Date date) const {
  return with(&MakeLeg::first_coupon_date_, date);
}
template <Scalar T>
MakeLeg<T> MakeLeg<T>::with_payment_frequency(Frequency frequency) const {
  return with(&MakeLeg::payment_frequency_, frequency);
}
// Accepts an empty option, so a caller can pass on a calendar it may not have. Without one the
// schedule uses the null calendar and payment dates stay equal to the schedule dates.
template <Scalar T>
MakeLeg<T> MakeLeg<T>::with_calendar(std::optional<Calendar> calendar) const {
  return with(&MakeLeg::calendar_, std::move(calendar));
}
template <Scalar T>
MakeLeg<T> MakeLeg<T>::with_business_day_convention(BusinessDayConvention convention) const {
  return with(&MakeLeg::business_day_convention_, convention);
}
template <Scalar T>
MakeLeg<T> MakeLeg<T>::with_date_generation_rule(DateGenerationRule rule) const {
  return with(&MakeLeg::date_generation_rule_, rule);
}
template <Scalar T>
MakeLeg<T> MakeLeg<T>::with_end_of_month(bool end_of_month) const {
  return with(&MakeLeg::end_of_month_, end_of_month);
}
template <Scalar T>
MakeLeg<T> MakeLeg<T>::with_payments_on_business_days(bool on_business_days) const {
  return with(&MakeLeg::payments_on_business_days_, on_business_days);
}
template <Scalar T>
MakeLeg<T> MakeLeg<T>::with_notional(double notional) const {
  return with(&MakeLeg::notional_, notional);
}
template <Scalar T>
MakeLeg<T> MakeLeg<T>::with_payment_structure(PaymentStructure structure) const {
  return with(&MakeLeg::payment_structure_, structure);
}
template <Scalar T>
MakeLeg<T> MakeLeg<T>::with_rate_type(RateType rate_type) const {
  return with(&MakeLeg::rate_type_, rate_type);
}
template <Scalar T>
MakeLeg<T> MakeLeg<T>::with_rate(InterestRate<T> rate) const {
  return with(&MakeLeg::rate_, std::move(rate));
}
template <Scalar T>
MakeLeg<T> MakeLeg<T>::with_spread(T spread) const {
  return with(&MakeLeg::spread_, std::move(spread));
}
// One strike of either kind is enough to turn a floating leg into an option-embedded one; on a
// fixed leg it is an error.
template <Scalar T>
MakeLeg<T> MakeLeg<T>::with_floorlet_strike(double strike) const {
  return with(&MakeLeg::floorlet_strike_, strike);
}
template <Scalar T>
MakeLeg<T> MakeLeg<T>::with_caplet_strike(double strike) const {
  return with(&MakeLeg::caplet_strike_, strike);
}
template <Scalar T>
MakeLeg<T> MakeLeg<T>::with_forward_index(std::optional<MarketIndex> index) const {
  return with(&MakeLeg::forward_index_, std::move(index));
}
template <Scalar T>
MakeLeg<T> MakeLeg<T>::with_discount_index(std::optional<MarketIndex> index) const {
  return with(&MakeLeg::discount_index_, std::move(index));
}
// The two principal maps are read only for PaymentStructure::Other. Being keyed by date, each
// holds at most one amount per day.
template <Scalar T>
MakeLeg<T> MakeLeg<T>::with_disbursements(std::map<Date, double> disbursements) const {
  return with(&MakeLeg::disbursements_, std::move(disbursements));
}
template <Scalar T>
MakeLeg<T> MakeLeg<T>::with_redemptions(std::map<Date, double> redemptions) const {
  return with(&MakeLeg::redemptions_, std::move(redemptions));
}
template <Scalar T>
MakeLeg<T> MakeLeg<T>::with_side(Side side) const {
  return with(&MakeLeg::side_, side);
}
template <Scalar T>
MakeLeg<T> MakeLeg<T>::with_currency(Currency currency) const {
  return with(&MakeLeg::currency_, currency);
}
template <Scalar T>
MakeLeg<T> MakeLeg<T>::with_leg_id(std::size_t leg_id) const {
  return with(&MakeLeg::leg_id_, leg_id);
}

// Derives the kind of coupon from the rate type and the strikes. build() does not call it for
// zero-coupon and explicit legs, which therefore need no rate type.
template <Scalar T>
LegType MakeLeg<T>::check_leg_type() const {
  const RateType rate_type = required(rate_type_, "Rate type");
  // Tests presence, not size, so a strike of 0.0 counts as set.
  const bool has_strike = floorlet_strike_.has_value() || caplet_strike_.has_value();
  if (rate_type == RateType::Fixed) {
    if (has_strike) throw CvError::invalid_value("Caplet and floorlet strikes should not be set for fixed rate leg");
    return LegType::Fixed;
  }
  if (payment_structure_ == PaymentStructure::EqualPayments) {
    throw CvError::invalid_value("Equal payments structure is not compatible with floating rate leg");
  }
  return has_strike ? LegType::OptionEmbedded : LegType::Floating;
}

// Builds the accrual dates. The order of the steps fixes which error wins: missing or reversed
// dates come first, then schedule failures, then the notional.
template <Scalar T>
std::vector<Date> MakeLeg<T>::schedule_dates(PaymentStructure structure) const {
  const Date start = required(start_date_, "Start date");
  Date end;
  if (end_date_) {
    end = *end_date_;
  } else {
    end = start + required(tenor_, "Tenor");
  }
  // A schedule generator keeps a single date when the end precedes the start; a leg
  // running backwards is an input error and is said so here rather than as a leg with
  // its principal exchanged on one day.
  if (end < start) {
    throw CvError::invalid_value("End date " + end.to_string() + " is before start date " + start.to_string());
  }

  // The frequency is dereferenced unchecked because build() has already required it.
  MakeSchedule schedule = MakeSchedule(start, end).with_frequency(*payment_frequency_);
  const bool coupon_bearing = structure != PaymentStructure::Zero;
  if (coupon_bearing) schedule = schedule.with_end_of_month(end_of_month_.value_or(false));
  // Unset choices get defaults here: no holidays, no date adjustment, and generation forward from
  // the start for a bullet but backward from the end for the other structures.
  schedule = schedule.with_calendar(calendar_ ? *calendar_ : Calendar::null_calendar())
                 .with_convention(business_day_convention_.value_or(BusinessDayConvention::Unadjusted))
                 .with_rule(date_generation_rule_.value_or(structure == PaymentStructure::Bullet
                                                               ? DateGenerationRule::Forward
                                                               : DateGenerationRule::Backward));
  // A zero-coupon leg ignores this setting, as it does the end-of-month flag. A first coupon on
  // the start date itself is refused, since the first period would have no length.
  if (coupon_bearing && first_coupon_date_) {
    if (!(*first_coupon_date_ > start)) throw CvError::invalid_value("First coupon date must be after start date");
    schedule = schedule.with_first_date(*first_coupon_date_);
  }
  std::vector<Date> dates = schedule.build().dates();
  (void)required_notional();
  // build() relies on this: it takes the front and back of the list and subtracts one from its
  // unsigned size, which would wrap on an empty list.
  if (dates.empty()) throw CvError::value_not_set("Schedule dates");
  return dates;
}

// Returns one payment date per schedule date at the same index, the start included, because the
// coupon generators and build() pair the two lists by position.
template <Scalar T>
std::vector<Date> MakeLeg<T>::payment_dates(const std::vector<Date>& dates) const {
  // On the null calendar every day is a business day.
  if (!payments_on_business_days_.value_or(false) || !calendar_) return dates;
  // The same convention setting that the schedule was built with.
  const BusinessDayConvention convention = business_day_convention_.value_or(BusinessDayConvention::Unadjusted);
  std::vector<Date> paid;
  paid.reserve(dates.size());
  for (const Date d : dates) paid.push_back(calendar_->adjust(d, convention));
  return paid;
}

// Checks presence and finiteness only; the sign is not tested.
template <Scalar T>
double MakeLeg<T>::required_notional() const {
  const double notional = required(notional_, "Notional");
  if (!std::isfinite(notional)) throw CvError::invalid_value("Notional must be finite, got " + json_float_text(notional));
  return notional;
}

// Settings that only one kind of coupon needs are required here, so a fixed leg never asks for a
// spread or forward index, and a floating leg never asks for a rate.
template <Scalar T>
void MakeLeg<T>::append_coupons(std::vector<CashflowType<T>>& cashflows, LegType leg_type,
                                const std::vector<Date>& dates, const std::vector<Date>& payment_dates,
                                const std::vector<double>& notionals) const {
  if (leg_type == LegType::Fixed) {
    build_fixed_rate_coupons_from_notionals(cashflows, dates, payment_dates, notionals, required(rate_, "Rate"));
    return;
  }
  const T& spread = required(spread_, "Spread");
  const MarketIndex& forward_index = required(forward_index_, "Forward Market Index");
  if (leg_type == LegType::Floating) {
    build_floating_rate_coupons_from_notionals(cashflows, dates, payment_dates, notionals, spread, forward_index);
  } else {
    // At least one strike is set here, since check_leg_type returns OptionEmbedded only in that
    // case.
    build_embedded_option_coupons_from_notionals(cashflows, dates, payment_dates, notionals, spread, floorlet_strike_,
                                                 caplet_strike_, forward_index);
  }
}

// Uses neither schedule, notional nor coupons. Both maps must have been set, though either may be
// empty.
template <Scalar T>
Leg<T> MakeLeg<T>::build_explicit(Currency currency, Side side, std::size_t leg_id) const {
  const std::map<Date, double>& disbursements = required(disbursements_, "Disbursements");
  const std::map<Date, double>& redemptions = required(redemptions_, "Redemptions");
  // Disbursements of 100 against redemptions of 60 and 40 balance. Against 60 and 39.99 they
  // differ by 0.01 and fail, as the tolerance is an absolute 1e-6 whatever the size of the
  // amounts.
  double disbursed = 0.0;
  for (const auto& [date, amount] : disbursements) disbursed += amount;
  double redeemed = 0.0;
  for (const auto& [date, amount] : redemptions) redeemed += amount;
  // Written so that a NaN or infinite total (a non-finite amount, or an overflow) fails
  // the comparison instead of passing it. Signs are ignored: redemptions may be given as
  // negative amounts against positive disbursements.
  if (!(std::abs(std::abs(disbursed) - std::abs(redeemed)) <= 1e-6)) {
    throw CvError::invalid_value("Notional and redemption must be equal");
  }

  // The maps are ordered by date, so the flows of each group come in date order.
  std::vector<CashflowType<T>> cashflows;
  cashflows.reserve(disbursements.size() + redemptions.size());
  // All disbursements precede all redemptions, so the list as a whole need not be in date order.
  for (const auto& [date, amount] : disbursements) cashflows.emplace_back(Disbursement(amount, date));
  for (const auto& [date, amount] : redemptions) cashflows.emplace_back(Redemption(amount, date));

  // Two empty maps balance at zero and yield a leg without flows, which keeps this placeholder for
  // both dates.
  Date first = kNoPrincipalDate;
  Date last = kNoPrincipalDate;
  if (!disbursements.empty() || !redemptions.empty()) {
    // Starting from the opposite extremes lets the first real date replace both values.
    first = Date::max();
    last = Date::min();
    for (const auto* flows : {&disbursements, &redemptions}) {
      // An empty map has no first or last element to read.
      if (flows->empty()) continue;
      first = std::min(first, flows->begin()->first);
      last = std::max(last, flows->rbegin()->first);
    }
  }
  return Leg<T>(std::move(cashflows), currency, side, asset_class_, discount_index_, std::nullopt, std::nullopt,
                std::nullopt, leg_id, first, last);
}

// Structure, payment frequency, side and currency are required in that order before any path is
// chosen, so an explicit leg must also have a frequency although it does not use it.
template <Scalar T>
Leg<T> MakeLeg<T>::build() const {
  const PaymentStructure structure = required(payment_structure_, "Structure");
  (void)required(payment_frequency_, "Payment frequency");
  const Side side = required(side_, "Side");
  const Currency currency = required(currency_, "Currency");
  const std::size_t leg_id = leg_id_.value_or(0);

  if (structure == PaymentStructure::Other) return build_explicit(currency, side, leg_id);

  // A zero-coupon leg is labelled Fixed without a look at the rate type; it returns before any
  // coupon would be made.
  const LegType leg_type = structure == PaymentStructure::Zero ? LegType::Fixed : check_leg_type();
  const std::vector<Date> dates = schedule_dates(structure);
  const std::vector<Date> paid_on = payment_dates(dates);
  const double notional = required_notional();
  const std::size_t periods = dates.size() - 1;

  std::vector<CashflowType<T>> cashflows;
  // An upper bound: four periods reserve 5 + 8 = 13 places, while the fullest case holds one
  // disbursement, four coupons and four redemptions.
  cashflows.reserve(dates.size() + 2 * periods);
  cashflows.emplace_back(Disbursement(notional, paid_on.front()));
  switch (structure) {
    case PaymentStructure::Bullet:
      // The redemption is appended ahead of the coupons, so list order is not payment order.
      cashflows.emplace_back(Redemption(notional, paid_on.back()));
      append_coupons(cashflows, leg_type, dates, paid_on, notionals_vector(periods, structure, notional));
      break;
    case PaymentStructure::EqualRedemptions: {
      if (periods > std::numeric_limits<std::uint32_t>::max()) {
        throw CvError::invalid_value("Redemption count exceeds u32");
      }
      append_coupons(cashflows, leg_type, dates, paid_on, notionals_vector(periods, structure, notional));
      // A notional of 120 over four periods redeems 30 at the end of each. The division comes
      // after append_coupons, which fails on a lone date, so periods is at least one here.
      const double part = notional / static_cast<double>(periods);
      for (std::size_t k = 1; k < dates.size(); ++k) cashflows.emplace_back(Redemption(part, paid_on[k]));
      break;
    }
    case PaymentStructure::EqualPayments: {
      // check_leg_type refuses a floating rate type for this structure already.
      if (leg_type != LegType::Fixed) {
        throw CvError::invalid_value("EqualPayments structure is only supported for fixed rate legs");
      }
      const InterestRate<T>& rate = required(rate_, "Rate");
      // Worked out on the schedule dates, not the payment dates. The amounts are plain numbers, so
      // over Dual they carry no derivative to the rate.
      const std::vector<double> redemptions = calculate_equal_payment_redemptions(notional, dates, rate);
      // Redemptions of 30, 33 and 37 on a notional of 100 leave 100, 70, 37 and 0 outstanding;
      // dropping the last gives the one notional per period that the coupon generator insists on.
      std::vector<double> notionals = outstanding_notionals(notional, redemptions);
      notionals.pop_back();  // what is left after the last redemption accrues nothing
      append_coupons(cashflows, leg_type, dates, paid_on, notionals);
      // Redemption k closes period k, hence the payment date at k + 1.
      for (std::size_t k = 0; k < redemptions.size(); ++k) {
        cashflows.emplace_back(Redemption(redemptions[k], paid_on[k + 1]));
      }
      break;
    }
    case PaymentStructure::Zero:
      cashflows.emplace_back(Redemption(notional, paid_on.back()));
      // With no coupon periods the leg's first date is the schedule start, and no rate, spread or
      // forward index is stored, even if one was set.
      return Leg<T>(std::move(cashflows), currency, side, asset_class_, discount_index_, std::nullopt, std::nullopt,
                    std::nullopt, leg_id, dates.front(), dates.back());
    // Already returned through build_explicit; the case keeps the switch complete.
    case PaymentStructure::Other: break;
  }

  // Coupon-bearing legs: at least one period exists, or the generators have failed.
  const bool fixed = leg_type == LegType::Fixed;
  // A forward index or spread set on a fixed leg is dropped, as is a rate set on a floating one.
  // The first and last dates are schedule dates, not payment dates.
  return Leg<T>(std::move(cashflows), currency, side, asset_class_, discount_index_,
                fixed ? std::nullopt : forward_index_, fixed ? rate_ : std::nullopt,
                fixed ? std::nullopt : spread_, leg_id, dates[1], dates.back());
}

template class MakeLeg<double>;
template class MakeLeg<Dual>;

}  // namespace corvane
