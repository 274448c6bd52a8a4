// Brazil: the national settlement calendar (the Business/252 calendar) and the B3 exchange
// calendar, which adds the São Paulo city holidays and the year-end closing.
//
//   brazil_is_business_day(day, BrazilMarket::Exchange)
#pragma once

#include <cstdint>
#include <string_view>

#include "time/calendars/civil_day.hpp"

namespace corvane {

enum class BrazilMarket : std::uint8_t { Settlement, Exchange };

std::string_view brazil_market_name(BrazilMarket market);

bool brazil_is_business_day(const CivilDay& day, BrazilMarket market);

}  // namespace corvane
