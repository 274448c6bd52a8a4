// Checks the product builders run on the numbers they are given. A NaN or infinite
// notional, rate, strike or price would otherwise build a product whose every value is
// NaN, reported by the pricers as if it were a number.
//
//   require_finite_positive(notional, "Notional");  // "Invalid value error: Notional must be finite and positive, got NaN"
#pragma once

#include <optional>
#include <string_view>

#include "time/date.hpp"
#include "utils/cv_error.hpp"
#include "volatility_indexing/strike.hpp"

namespace corvane {

// CvError::InvalidValue "{what} must be finite, got {value}".
void require_finite(double value, std::string_view what);
// CvError::InvalidValue "{what} must be finite and positive, got {value}".
void require_finite_positive(double value, std::string_view what);

// An option strike on a lognormal underlying (an FX rate, an equity price): finite, and
// positive when absolute. InvalidValue "Strike must be finite and positive, got {}" or
// "Strike must be finite, got {}" for a relative strike.
void require_lognormal_strike(const Strike& strike);

// A product's schedule runs from its start to its maturity, so a maturity on or before the
// start leaves no period (a schedule generator keeps a single date for it). InvalidValue
// "{product} '{identifier}': maturity date {maturity} must be after its start date {start}".
void require_maturity_after_start(std::string_view product, std::string_view identifier, Date start, Date maturity);

// One of a product's dates with the words its messages call it by ("end accrual date").
struct NamedDate {
  std::string_view name;
  Date date;
};

// Dates given the wrong way round would otherwise reach a pricer as a negative period or an
// option fixed after it pays, and come back as a number. Both name the product and the two
// dates, as require_maturity_after_start does: InvalidValue "{product} '{identifier}':
// {later.name} {later} must be after its {earlier.name} {earlier}", or "... must be on or
// after its ..." where the two may fall on one day.
void require_date_after(std::string_view product, std::string_view identifier, NamedDate later, NamedDate earlier);
void require_date_on_or_after(std::string_view product, std::string_view identifier, NamedDate later,
                              NamedDate earlier);

// A bond's first coupon date, where it has one, ends its first period, so it lies after the
// start and no later than the maturity; the schedule generator would otherwise refuse it
// without naming the bond or the dates. InvalidValue "{product} '{identifier}': first coupon date {first} must be
// after its start date {start}" (or "must be on or before its maturity date {maturity}").
void require_first_coupon_date_within(std::string_view product, std::string_view identifier, Date start,
                                      const std::optional<Date>& first_coupon, Date maturity);

// The value of a required builder setting, or CvError::ValueNotSet with its name.
template <class V>
const V& required(const std::optional<V>& setting, const char* name) {
  if (!setting) throw CvError::value_not_set(name);
  return *setting;
}

}  // namespace corvane
