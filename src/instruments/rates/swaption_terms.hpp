// SwaptionTerms: the terms of a European swaption as plain values. MakeSwaption
// holds one and builds from it; an empty field is one build() reports as missing or defaults.
//
//   const EuropeanSwaption swaption = MakeSwaption(terms).build();
#pragma once

#include <optional>
#include <string>

#include "currencies/currency.hpp"
#include "indices/market_index.hpp"
#include "instruments/rates/european_swaption.hpp"
#include "instruments/rates/leg_conventions.hpp"
#include "rate_conventions/rate_definition.hpp"
#include "time/conventions.hpp"
#include "time/date.hpp"

namespace corvane {

struct SwaptionTerms {
  std::optional<std::string> identifier;
  std::optional<double> strike;
  std::optional<double> notional;
  std::optional<MarketIndex> market_index;
  std::optional<Currency> currency;
  std::optional<Date> expiry_date;
  std::optional<Date> swap_tenor_date;
  std::optional<Date> start_date;
  std::optional<RateDefinition> rate_definition;
  std::optional<Frequency> fixed_leg_frequency;
  std::optional<Frequency> floating_leg_frequency;
  std::optional<SwaptionType> swaption_type;
  LegConventions conventions;
};

}  // namespace corvane
