// FloatingRateNoteTerms: the terms of a floating-rate note as plain values, free of any number
// type. MakeFloatingRateNote holds one and builds from it, so one record builds the contract over
// double and over Dual alike. An empty field is one build() reports as missing or defaults.
//
//   const FloatingRateNote<Dual> floating_rate_note = MakeFloatingRateNote<Dual>(terms).build();
#pragma once

#include <optional>
#include <string>

#include "currencies/currency.hpp"
#include "indices/market_index.hpp"
#include "instruments/cashflows/payment_structure.hpp"
#include "instruments/rates/leg_conventions.hpp"
#include "instruments/side.hpp"
#include "time/conventions.hpp"
#include "time/date.hpp"

namespace corvane {

struct FloatingRateNoteTerms {
  std::optional<std::string> identifier;
  std::optional<double> spread;
  std::optional<double> units;
  std::optional<double> notional;
  std::optional<MarketIndex> forward_index;
  std::optional<MarketIndex> discount_index;
  std::optional<Date> start_date;
  std::optional<Date> maturity_date;
  std::optional<Date> first_coupon_date;
  std::optional<Frequency> payment_frequency;
  std::optional<Side> side;
  std::optional<PaymentStructure> payment_structure;
  std::optional<Currency> currency;
  LegConventions conventions;
};

}  // namespace corvane
