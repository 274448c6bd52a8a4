// Conversions between a day serial (days since 1970-01-01) and a proleptic Gregorian
// year, month and day, shared by Date and the holiday rules so that both decode a day
// the same way, at the same speed.
//
//   const CivilFields f = civil_from_days(19782);  // 2024-02-29
#pragma once

#include <cstdint>

namespace corvane::internal {

struct CivilFields {
  std::int64_t year;
  std::uint32_t month;  // 1 to 12
  std::uint32_t day;    // 1 to 31
};

// Both conversions work in unsigned 32-bit arithmetic (the Euclidean affine forms of Neri
// and Schneider): the day count is first shifted by whole 400-year eras so that every day
// handled is non-negative, and the year starts in March so that the leap day is the last
// day of a year. The shift keeps every intermediate below 2^32 for serials from
// -102987368 to 970000000 (both functions were checked against the plain era arithmetic on
// every one of those days): the Date range with millions of days to spare on either side,
// so a calendar rule asked about a day just past the last Date still decodes it.
constexpr std::uint32_t kEraShift = 700;
constexpr std::uint32_t kDayShift = 719468 + 146097U * kEraShift;

// `month` 1 to 12 and `day` 1 to 31, forming a day inside the range above.
constexpr std::int64_t days_from_civil(std::int64_t year, std::uint32_t month, std::uint32_t day) {
  const bool jan_feb = month <= 2;
  const auto y = static_cast<std::uint32_t>(year + 400 * std::int64_t{kEraShift}) - (jan_feb ? 1 : 0);
  const std::uint32_t m = jan_feb ? month + 12 : month;
  const std::uint32_t century = y / 100;
  const std::uint32_t year_days = 1461 * y / 4 - century + century / 4;
  const std::uint32_t month_days = (979 * m - 2919) / 32;
  return std::int64_t{year_days + month_days + day - 1} - kDayShift;
}

// `serial` inside the range above.
constexpr CivilFields civil_from_days(std::int64_t serial) {
  const auto n = static_cast<std::uint32_t>(serial + kDayShift);
  const std::uint32_t n1 = 4 * n + 3;
  const std::uint32_t century = n1 / 146097;
  const std::uint32_t n2 = n1 % 146097 / 4 * 4 + 3;
  const std::uint64_t p2 = std::uint64_t{2939745} * n2;
  const auto year_of_century = static_cast<std::uint32_t>(p2 >> 32);
  const std::uint32_t day_of_year = static_cast<std::uint32_t>(p2) / 2939745 / 4;
  const std::uint32_t n3 = 2141 * day_of_year + 197913;
  const std::uint32_t m = n3 >> 16;
  const std::uint32_t d = (n3 & 0xFFFF) / 2141 + 1;
  const bool jan_feb = day_of_year >= 306;
  const std::int64_t y = std::int64_t{100 * century + year_of_century + (jan_feb ? 1 : 0)} -
                         400 * std::int64_t{kEraShift};
  return {y, jan_feb ? m - 12 : m, d};
}

// Division and remainder rounding towards minus infinity, so that year and weekday
// arithmetic holds before year 0 and 1970 alike.
constexpr std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}
constexpr std::int64_t floor_mod(std::int64_t a, std::int64_t b) { return a - b * floor_div(a, b); }

}  // namespace corvane::internal
