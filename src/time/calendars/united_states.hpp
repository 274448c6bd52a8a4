// UnitedStates: the US holiday calendars by market, each closing on its own market's
// holidays: Settlement the federal holidays as federal offices observe them (LiborImpact,
// the US dollar fixings' US days, the same), FederalReserve the Federal Reserve Banks'
// holidays, Nyse the stock exchange's holidays and closings, GovernmentBond SIFMA's
// recommended full closes, Sofr the bond market days on which SOFR is published, and Nerc
// the power market's six off-peak holidays.
//
//   united_states_is_business_day(day, UnitedStatesMarket::Nyse)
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
