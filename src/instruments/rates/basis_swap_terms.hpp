// BasisSwapTerms: the terms of a floating-against-floating basis swap as plain values, free of any number
// type. MakeBasisSwap holds one and builds from it, so one record builds the contract over
// double and over Dual alike. An empty field is one build() reports as missing or defaults.
//
//   const BasisSwap<Dual> basis_swap = MakeBasisSwap<Dual>(terms).build();
#pragma once

#include <optional>
#include <string>

#include "currencies/currency.hpp"
#include "indices/market_index.hpp"
#include "instruments/rates/leg_conventions.hpp"
#include "instruments/side.hpp"
#include "time/conventions.hpp"
#include "time/date.hpp"

namespace corvane {

struct BasisSwapTerms {
  std::optional<std::string> identifier;
  std::optional<double> notional;
  std::optional<MarketIndex> pay_market_index;
  std::optional<MarketIndex> receive_market_index;
  std::optional<double> pay_spread;
  std::optional<double> receive_spread;
  std::optional<Currency> currency;
  std::optional<Date> start_date;
  std::optional<Date> maturity_date;
  std::optional<Frequency> pay_leg_frequency;
  std::optional<Frequency> receive_leg_frequency;
  std::optional<Side> side;
  LegConventions conventions;
};

}  // namespace corvane
