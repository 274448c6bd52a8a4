// CapFloorTerms: the terms of a cap or floor as plain values. MakeCapFloor
// holds one and builds from it; an empty field is one build() reports as missing or defaults.
//
//   const CapFloor cap_floor = MakeCapFloor(terms).build();
#pragma once

#include <optional>
#include <string>

#include "currencies/currency.hpp"
#include "indices/market_index.hpp"
#include "instruments/rates/cap_floor.hpp"
#include "rate_conventions/rate_definition.hpp"
#include "time/calendar.hpp"
#include "time/conventions.hpp"
#include "time/date.hpp"
#include "volatility_indexing/strike.hpp"

namespace corvane {

struct CapFloorTerms {
  std::optional<std::string> identifier;
  // Absolute, Atm or Relative(x) (struck at F (1 + x)), the rule of every caplet.
  std::optional<Strike> strike;
  std::optional<double> notional;
  std::optional<Calendar> calendar;
  std::optional<MarketIndex> market_index;
  std::optional<RateDefinition> rate_definition;
  std::optional<Date> start_date;
  std::optional<Date> maturity_date;
  std::optional<Frequency> frequency;
  std::optional<CapFloorType> cap_floor_type;
  std::optional<bool> end_of_month;
  std::optional<BusinessDayConvention> business_day_convention;
  std::optional<DateGenerationRule> date_generation_rule;
  std::optional<Currency> currency;
};

}  // namespace corvane
