// OisConventions: the market conventions of an overnight-index swap quote: start and
// payment lags, calendars, frequencies, date rules, overnight compounding and which date
// is the quote's calibration pillar. Each overnight index has defaults; an OIS identifier
// may override any of them with up to 23 positional fields after its tenor.
//
//   auto c = OisConventions::for_index(MarketIndexKind::SONIA).with_quote_fields({"Annual", "", "0"});
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "instruments/cashflows/overnight_conventions.hpp"
#include "time/calendar.hpp"
#include "time/conventions.hpp"
#include "time/date.hpp"
#include "time/day_counter.hpp"
#include "time/period.hpp"

namespace corvane {

class MarketIndex;

// Which date is the calibration pillar of an OIS quote: the last date the swap depends
// on, its maturity, or a date given in the identifier.
class OisPillar {
 public:
  enum class Kind : std::uint8_t { LastRelevantDate, MaturityDate, CustomDate };

  static OisPillar last_relevant_date() { return OisPillar(Kind::LastRelevantDate, Date()); }
  static OisPillar maturity_date() { return OisPillar(Kind::MaturityDate, Date()); }
  static OisPillar custom_date(Date date) { return OisPillar(Kind::CustomDate, date); }

  Kind kind() const { return kind_; }
  // The date of a CustomDate pillar; the null date otherwise.
  Date date() const { return date_; }

  friend bool operator==(const OisPillar&, const OisPillar&) = default;

 private:
  OisPillar(Kind kind, Date date) : kind_(kind), date_(date) {}
  Kind kind_;
  Date date_;
};

struct OisConventions {
  // The number of positional fields an identifier may carry after its tenor.
  static constexpr std::size_t kFieldCount = 23;
  // Bounds on lags read from identifiers. Market spot and payment lags are a few business
  // days; every lag is walked one business day at a time, so a lag of two billion read
  // from a file would hang the swap builder instead of failing.
  static constexpr std::int32_t kMaxLagDays = 100;
  // A forward start beyond a century is a data error, and would push schedule dates out
  // of the calendar's range.
  static constexpr std::int32_t kMaxForwardStartYears = 100;

  Frequency fixed_frequency = Frequency::Annual;
  Frequency floating_frequency = Frequency::Annual;
  std::int32_t spot_lag = 2;
  std::int32_t payment_lag = 0;
  // Absent: the index's own day counter and calendar.
  std::optional<DayCounter> day_counter;
  std::optional<Calendar> spot_calendar;
  std::optional<Calendar> fixed_calendar;
  std::optional<Calendar> floating_calendar;
  std::optional<Calendar> payment_calendar;
  BusinessDayConvention business_day_convention = BusinessDayConvention::ModifiedFollowing;
  // Absent: the same as business_day_convention.
  std::optional<BusinessDayConvention> termination_business_day_convention;
  BusinessDayConvention payment_business_day_convention = BusinessDayConvention::Following;
  DateGenerationRule date_generation_rule = DateGenerationRule::Backward;
  // Absent: decided from the effective date.
  std::optional<bool> end_of_month;
  std::optional<Period> forward_start;
  std::optional<Date> first_date;
  std::optional<Date> next_to_last_date;
  OvernightConventions overnight;
  OisPillar pillar = OisPillar::last_relevant_date();

  // The defaults of an index: SONIA starts on the trade date, CORRA one business day
  // later, every other index two; SOFR pays two business days after each period, every
  // other index on the period end. Never fails.
  static OisConventions for_index(const MarketIndex& index);

  // These conventions with each non-empty field applied at its position (an empty field
  // keeps the value, so "OIS_USD_SOFR_1Y____3" sets only the payment lag). More than 23
  // fields fail with InvalidValue "OIS identifier has more than 23 optional fields"; a bad
  // integer, flag, averaging or pillar with "Invalid OIS optional field {n}: {text}" (n
  // counted from 1); the other fields fail with their own reader's error. A failure leaves
  // this object unchanged.
  [[nodiscard]] OisConventions with_quote_fields(std::span<const std::string_view> fields) const;
};

}  // namespace corvane
