// OvernightIndexSwapTerms: the terms of a overnight index swap as plain values, without a number type: what
// MakeOvernightIndexSwap holds and builds from, and what a caller fills once to build the same
// contract over double and over Dual. A field left empty is one the builder reports or defaults.
//
//   MakeOvernightIndexSwap builder{OvernightIndexSwapTerms{ ... }};
#pragma once

#include <optional>
#include <string>

#include "indices/market_index.hpp"
#include "instruments/rates/ois_conventions.hpp"
#include "time/date.hpp"
#include "time/period.hpp"

namespace corvane {

struct OvernightIndexSwapTerms {
  std::string identifier = "OIS";
  MarketIndex market_index;
  Date trade_date;
  Period tenor;
  double fixed_rate = 0.0;
  double notional = 1.0;
  OisConventions conventions;  // the index's own when made by MakeOvernightIndexSwap's constructor
  std::optional<Date> end_date;
};

}  // namespace corvane
