// LegConventions: the optional schedule settings a product builder passes on to the
// builders of its legs unchanged (calendar, end-of-month rolling, business-day convention,
// date-generation rule); those left unset keep the leg builder's own defaults.
//
//   MakeLeg<double> leg = conventions.apply(MakeLeg<double>(AssetClass::InterestRate));
#pragma once

#include <optional>

#include "ad/scalar.hpp"
#include "instruments/side.hpp"
#include "time/calendar.hpp"
#include "time/conventions.hpp"

namespace corvane {

// Only apply() needs the leg builder, and only where a product builder calls it, so the
// terms records that hold these settings stay free of it.
template <Scalar T>
class MakeLeg;

struct LegConventions {
  std::optional<Calendar> calendar;
  std::optional<bool> end_of_month;
  std::optional<BusinessDayConvention> business_day_convention;
  std::optional<DateGenerationRule> date_generation_rule;

  template <Scalar T>
  MakeLeg<T> apply(MakeLeg<T> leg) const {
    if (calendar) leg = leg.with_calendar(calendar);
    if (end_of_month) leg = leg.with_end_of_month(*end_of_month);
    if (business_day_convention) leg = leg.with_business_day_convention(*business_day_convention);
    if (date_generation_rule) leg = leg.with_date_generation_rule(*date_generation_rule);
    return leg;
  }
};

// The side of the second leg of a two-leg product.
inline Side other_side(Side side) { return side == Side::PayShort ? Side::LongReceive : Side::PayShort; }

}  // namespace corvane
