// Brazil: the national settlement calendar (the Business/252 calendar) and the B3 exchange
// calendar, which adds the São Paulo city holidays and the year-end closing.
//
//   brazil_is_business_day(day, BrazilMarket::Exchange)
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "time/calendars/civil_day.hpp"

namespace corvane {

enum class BrazilMarket : std::uint8_t { Settlement, Exchange };

std::string_view brazil_market_name(BrazilMarket market);

bool brazil_is_business_day(const CivilDay& day, BrazilMarket market);

// The holidays of one year under the same rule, as days of the year (1 = 1 January),
// ascending and without repeats (Good Friday can fall on Tiradentes), weekend days
// included. A count over whole years takes these off the weekdays instead of testing
// every day.
struct BrazilHolidays {
  std::array<std::uint32_t, 20> day_of_year{};
  std::size_t size = 0;
};
BrazilHolidays brazil_holidays(std::int32_t year, BrazilMarket market);

}  // namespace corvane
