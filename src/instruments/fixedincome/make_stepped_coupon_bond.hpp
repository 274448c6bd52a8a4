// MakeSteppedCouponBond: the builder of a stepped-coupon bond. It rolls the payment
// schedule, lays the coupon definitions and outstanding-notional percentages on the
// periods in order (a shorter list repeats its last entry), and makes the cash flows
// itself: the disbursement at the start, each period's coupon on the notional then
// outstanding, and a redemption at each drop of the percentage and of the rest at maturity.
//
//   SteppedCouponBond b = MakeSteppedCouponBond().with_identifier("STEP-2030").with_notional(1e6)
//                             .with_start_date(start).with_maturity_date(maturity).with_currency(Currency::USD)
//                             .with_coupons({fixed_4, fixed_5}).with_notional_percentages({1.0, 0.5}).build();
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "instruments/fixedincome/stepped_coupon_bond.hpp"
#include "time/calendar.hpp"
#include "time/conventions.hpp"

namespace corvane {

// `count` entries: the list's own, then its last repeated. InvalidValue "Schedule list
// cannot be empty" for an empty list.
template <class V>
std::vector<V> repeat_last(const std::vector<V>& values, std::size_t count);

class MakeSteppedCouponBond {
 public:
  // 100 when unset.
  [[nodiscard]] MakeSteppedCouponBond with_units(double units) const;
  [[nodiscard]] MakeSteppedCouponBond with_notional(double notional) const;
  // Coupon definitions (notional 1, dates 1970-01-01), one per period from the first.
  [[nodiscard]] MakeSteppedCouponBond with_coupons(std::vector<CashflowType<Dual>> coupons) const;
  // Fractions of the notional outstanding in each period, from 1.0 down.
  [[nodiscard]] MakeSteppedCouponBond with_notional_percentages(std::vector<double> percentages) const;
  [[nodiscard]] MakeSteppedCouponBond with_call_schedule(std::vector<CallScheduleEntry> calls) const;
  [[nodiscard]] MakeSteppedCouponBond with_identifier(std::string identifier) const;
  // The null calendar when unset.
  [[nodiscard]] MakeSteppedCouponBond with_calendar(Calendar calendar) const;
  [[nodiscard]] MakeSteppedCouponBond with_start_date(Date date) const;
  [[nodiscard]] MakeSteppedCouponBond with_maturity_date(Date date) const;
  [[nodiscard]] MakeSteppedCouponBond with_first_coupon_date(Date date) const;
  [[nodiscard]] MakeSteppedCouponBond with_next_to_last_coupon_date(Date date) const;
  // Semiannual when unset.
  [[nodiscard]] MakeSteppedCouponBond with_payment_frequency(Frequency frequency) const;
  [[nodiscard]] MakeSteppedCouponBond with_end_of_month(bool end_of_month) const;
  // Fixed coupons accrue under {this, Simple, Annual}; unset, under their own definitions.
  [[nodiscard]] MakeSteppedCouponBond with_coupon_day_counter(DayCounter day_counter) const;
  // Unadjusted when unset.
  [[nodiscard]] MakeSteppedCouponBond with_business_day_convention(BusinessDayConvention convention) const;
  // The business-day convention when unset.
  [[nodiscard]] MakeSteppedCouponBond with_termination_date_convention(BusinessDayConvention convention) const;
  // Backward when unset.
  [[nodiscard]] MakeSteppedCouponBond with_date_generation_rule(DateGenerationRule rule) const;
  [[nodiscard]] MakeSteppedCouponBond with_currency(Currency currency) const;

  // ValueNotSet, in this order: "Start date", "Maturity date", "Notional", "Identifier",
  // "Currency". InvalidValue: "SteppedCouponBond '{identifier}': maturity date {} must be
  // after its start date {}"; "Stepped-coupon bond notional must be finite and positive";
  // a floating coupon definition on an index of another currency than the bond's
  // (require_rate_index_of_currency: "coupons[1] index SOFR is a USD rate, but currency is EUR,
  // ..."); the schedule builder's errors; "Stepped-coupon bond requires at least one coupon
  // period"; "... at least one coupon definition"; "... at least one notional percentage";
  // "Coupon list has {} entries but the bond has only {} payment periods"; the same for
  // the "Notional-percentage list"; "The first outstanding-notional percentage must be
  // 1.0"; "Outstanding-notional percentages must be non-increasing"; the coupons' own
  // errors; then SteppedCouponBond's checks.
  SteppedCouponBond build() const;

 private:
  std::optional<double> units_;
  std::optional<double> notional_;
  std::vector<CashflowType<Dual>> coupons_;
  std::vector<double> notional_percentages_;
  std::vector<CallScheduleEntry> call_schedule_;
  std::optional<std::string> identifier_;
  std::optional<Calendar> calendar_;
  std::optional<Date> start_date_;
  std::optional<Date> maturity_date_;
  std::optional<Date> first_coupon_date_;
  std::optional<Date> next_to_last_coupon_date_;
  std::optional<Frequency> payment_frequency_;
  std::optional<bool> end_of_month_;
  std::optional<DayCounter> coupon_day_counter_;
  std::optional<BusinessDayConvention> business_day_convention_;
  std::optional<BusinessDayConvention> termination_date_convention_;
  std::optional<DateGenerationRule> date_generation_rule_;
  std::optional<Currency> currency_;
};

}  // namespace corvane
