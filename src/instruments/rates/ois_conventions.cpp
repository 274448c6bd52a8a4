/*
 * Supplies default overnight-swap conventions per index and overrides them from the positional
 * text fields of an identifier. Control runs from with_quote_fields, which walks the fields in
 * order, through apply_field, which maps a position to a convention, to a small reader for that
 * kind of value. The readers of counts, flags, forward starts and pillars report a bad value
 * through invalid_field with its position; dates, calendars, frequencies and similar types rely on
 * their own parsers' errors.
 */
#include "instruments/rates/ois_conventions.hpp"

#include <cstdint>
#include <limits>
#include <string>

#include "indices/market_index.hpp"
#include "time/date_format.hpp"
#include "utils/cv_error.hpp"
#include "utils/utf8.hpp"

namespace corvane {
namespace {

// Takes the zero-based position and reports it from 1. Being noreturn, it lets the value-returning
// readers below end in a call to it.
[[noreturn]] void invalid_field(std::size_t position, std::string_view text) {
  throw CvError::invalid_value("Invalid OIS optional field " + std::to_string(position + 1) + ": " +
                               utf8_lossy(text));
}

// Decimal digits only, accumulated with a bound so that no length of input can overflow.
std::optional<std::uint64_t> read_digits(std::string_view digits, std::uint64_t max) {
  // Without this test an empty text, or a sign with nothing after it, would read as 0.
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, so value * 10 + digit cannot exceed max. With max 2147483647 and
    // value 214748364, digit 7 passes, since 2147483640 / 10 is 214748364, but digit 8 gives
    // 214748363 and is refused. The subtraction needs max to be at least 9.
    if (value > (max - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// A signed 32-bit integer written with an optional sign, which must not be negative ("-0"
// is 0), and at most `max`.
std::int32_t read_count(std::size_t position, std::string_view text, std::int32_t max) {
  std::string_view digits = text;
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  const auto value = read_digits(digits, static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()));
  if (!value || (negative && *value != 0) || *value > static_cast<std::uint64_t>(max)) invalid_field(position, text);
  return static_cast<std::int32_t>(*value);
}

// Unlike read_count, this accepts no minus sign, so "-0" fails here; a single leading plus is
// dropped.
std::uint64_t read_unsigned(std::size_t position, std::string_view text) {
  std::string_view digits = text;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  const auto value = read_digits(digits, std::numeric_limits<std::uint64_t>::max());
  if (!value) invalid_field(position, text);
  return *value;
}

bool read_flag(std::size_t position, std::string_view text) {
  if (text == "true") return true;
  if (text == "false") return false;
  invalid_field(position, text);
}

// Bounds the length in the period's own unit: 36600 days, 5300 weeks, 1200 months or 100 years.
// 366 and 53 round the year up, so a full century written in days or weeks is still accepted.
Period read_forward_start(std::size_t position, std::string_view text) {
  const Period period = Period::parse(text);
  const std::int64_t length = period.length();
  std::int64_t limit = OisConventions::kMaxForwardStartYears;
  switch (period.units()) {
    case TimeUnit::Days: limit *= 366; break;
    case TimeUnit::Weeks: limit *= 53; break;
    case TimeUnit::Months: limit *= 12; break;
    case TimeUnit::Years: break;
  }
  if (length < 0 || length > limit) invalid_field(position, text);
  return period;
}

OisPillar read_pillar(std::size_t position, std::string_view text) {
  if (text == "LastRelevantDate") return OisPillar::last_relevant_date();
  if (text == "MaturityDate") return OisPillar::maturity_date();
  constexpr std::string_view open = "CustomDate(";
  // The size test keeps the subtraction below from wrapping. "CustomDate(2025-06-30)" has 22
  // characters, so the substring starts at 11 and takes 22 - 11 - 1 = 10, the bare date.
  if (text.size() > open.size() && text.starts_with(open) && text.back() == ')') {
    return OisPillar::custom_date(parse_date(text.substr(open.size(), text.size() - open.size() - 1), "%Y-%m-%d"));
  }
  invalid_field(position, text);
}

// The case numbers are the identifier's field positions, so renumbering them would change what
// existing identifiers mean.
void apply_field(OisConventions& c, std::size_t n, std::string_view text) {
  switch (n) {
    case 0: c.fixed_frequency = parse_frequency(text); break;
    case 1: c.floating_frequency = parse_frequency(text); break;
    case 2: c.spot_lag = read_count(n, text, OisConventions::kMaxLagDays); break;
    case 3: c.payment_lag = read_count(n, text, OisConventions::kMaxLagDays); break;
    case 4: c.day_counter = DayCounter::parse(text); break;
    case 5: c.spot_calendar = Calendar::parse(text); break;
    case 6: c.fixed_calendar = Calendar::parse(text); break;
    case 7: c.floating_calendar = Calendar::parse(text); break;
    case 8: c.payment_calendar = Calendar::parse(text); break;
    case 9: c.business_day_convention = parse_business_day_convention(text); break;
    case 10: c.termination_business_day_convention = parse_business_day_convention(text); break;
    case 11: c.payment_business_day_convention = parse_business_day_convention(text); break;
    case 12: c.date_generation_rule = parse_date_generation_rule(text); break;
    case 13: c.end_of_month = read_flag(n, text); break;
    case 14: c.forward_start = read_forward_start(n, text); break;
    case 15: c.first_date = parse_date(text, "%Y-%m-%d"); break;
    case 16: c.next_to_last_date = parse_date(text, "%Y-%m-%d"); break;
    case 17:
      if (text == "Compound") {
        c.overnight.averaging = OvernightAveraging::Compound;
      } else if (text == "Simple") {
        c.overnight.averaging = OvernightAveraging::Simple;
      } else {
        invalid_field(n, text);
      }
      break;
    case 18: c.overnight.lookback_days = read_count(n, text, OvernightConventions::kMaxLookbackDays); break;
    case 19: c.overnight.lockout_days = read_unsigned(n, text); break;
    case 20: c.overnight.observation_shift = read_flag(n, text); break;
    case 21: c.overnight.include_spread = read_flag(n, text); break;
    // Reached for position 22, the last one, because the caller caps the field count at 23. A new
    // field needs its own case as well as a larger kFieldCount, or it would be read as a pillar.
    default: c.pillar = read_pillar(n, text); break;
  }
}

}  // namespace

OisConventions OisConventions::for_index(const MarketIndex& index) {
  OisConventions c;
  switch (index.kind()) {
    case MarketIndexKind::SONIA: c.spot_lag = 0; break;
    case MarketIndexKind::CORRA: c.spot_lag = 1; break;
    default: c.spot_lag = 2; break;
  }
  const bool sofr = index.kind() == MarketIndexKind::SOFR || index.kind() == MarketIndexKind::SOFRCompounded;
  c.payment_lag = sofr ? 2 : 0;
  return c;
}

OisConventions OisConventions::with_quote_fields(std::span<const std::string_view> fields) const {
  if (fields.size() > kFieldCount) {
    throw CvError::invalid_value("OIS identifier has more than 23 optional fields");
  }
  // Fields are applied to a copy, so a throw halfway through discards the partial result.
  OisConventions out = *this;
  for (std::size_t n = 0; n < fields.size(); ++n) {
    if (!fields[n].empty()) apply_field(out, n, fields[n]);
  }
  return out;
}

}  // namespace corvane
