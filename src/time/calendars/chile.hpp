// Chile: the Santiago Stock Exchange (SSE) calendar, with Chile's "Monday laws" that move
// several holidays onto a Monday or bridge them to a long weekend.
//
//   chile_is_business_day(CivilDay::from_serial(serial_from_civil(2024, 9, 20)))  // false: Army Day bridge
#pragma once

#include <cstdint>
#include <string_view>

#include "time/calendars/civil_day.hpp"

namespace corvane {

enum class ChileMarket : std::uint8_t { SSE };

std::string_view chile_market_name(ChileMarket market);

bool chile_is_business_day(const CivilDay& day);

}  // namespace corvane
