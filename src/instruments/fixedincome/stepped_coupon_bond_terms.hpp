// SteppedCouponBondTerms: the terms of a stepped-coupon bond as plain values, free of any
// number type: the coupon definitions are plain templates that become AD constants only
// when a position is built. An empty field is one the builder reports as missing or
// defaults.
//
//   SteppedCouponBondTerms terms;  terms.coupons = {fixed_definition};  terms.notional_percentages = {1.0};
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "currencies/currency.hpp"
#include "instruments/cashflows/cashflow_type.hpp"
#include "instruments/fixedincome/call_schedule_entry.hpp"
#include "time/calendar.hpp"
#include "time/conventions.hpp"
#include "time/date.hpp"
#include "time/day_counter.hpp"

namespace corvane {

struct SteppedCouponBondTerms {
  std::optional<std::string> identifier;
  std::optional<Date> start_date;
  std::optional<Date> maturity_date;
  std::optional<double> notional;
  std::optional<Currency> currency;
  std::vector<CashflowType<double>> coupons;
  std::vector<double> notional_percentages;
  std::vector<CallScheduleEntry> call_schedule;
  double units = 100.0;
  Frequency payment_frequency = Frequency::Semiannual;
  DayCounter coupon_day_counter = DayCounter::Actual365;
  std::optional<Calendar> calendar;
  std::optional<BusinessDayConvention> business_day_convention;
  std::optional<DateGenerationRule> date_generation_rule;
  std::optional<bool> end_of_month;
  std::optional<Date> first_coupon_date;
  std::optional<Date> next_to_last_coupon_date;
  std::optional<BusinessDayConvention> termination_date_convention;
};

}  // namespace corvane
