// UnitedStates: the US holiday calendars by market. The Sofr market follows the SIFMA
// bond-market holidays (New Year, Martin Luther King, Good Friday, Juneteenth, Labor,
// Columbus, Veterans and the federal holidays); the other markets keep the five holidays
// they share (Washington's Birthday, Memorial, Independence, Thanksgiving, Christmas).
//
//   united_states_is_business_day(day, UnitedStatesMarket::Sofr)
#pragma once

#include <cstdint>
#include <string_view>

#include "time/calendars/civil_day.hpp"

namespace corvane {

enum class UnitedStatesMarket : std::uint8_t {
  Settlement,
  LiborImpact,
  Nyse,
  GovernmentBond,
  Nerc,
  FederalReserve,
  Sofr,
};

std::string_view united_states_market_name(UnitedStatesMarket market);

bool united_states_is_business_day(const CivilDay& day, UnitedStatesMarket market);

}  // namespace corvane
