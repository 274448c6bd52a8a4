// MarketData: a provider's answer to one MarketDataRequest: the requested elements (shared
// with the context), the fixings found, the pricer configurations, the FX rates and the
// quote level, and the quotes of a requested model calibration.
// A pricer keeps it in its state for the rest of the evaluation and reads only from it.
//
//   const std::map<Date, double>& sofr = data.fixings.at(MarketIndexKind::SOFR);
#pragma once

#include <map>
#include <unordered_map>

#include "context/constructed_element_store.hpp"
#include "instruments/instrument_type.hpp"
#include "context/pricer_configuration.hpp"
#include "quotes/fx_store.hpp"
#include "quotes/level.hpp"
#include "quotes/quote_store.hpp"
#include "time/date.hpp"

namespace corvane {

struct MarketData {
  std::unordered_map<MarketIndex, std::map<Date, double>> fixings;
  ConstructedElementStore constructed_elements;
  std::unordered_map<InstrumentType, PricerConfiguration> pricer_configurations;
  // The requested rates; a provider's answer always carries one, possibly empty.
  std::optional<FxStore> fx_store;
  // The whole quotes (every level) of the calibration instruments, dated as the evaluation;
  // absent when no calibration was requested.
  std::optional<QuoteStore> calibration_quotes;
  Level quote_level = Level::Mid;
};

}  // namespace corvane
