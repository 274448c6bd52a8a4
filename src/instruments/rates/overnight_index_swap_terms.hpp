// OvernightIndexSwapTerms: the terms of an overnight index swap as plain values. MakeOvernightIndexSwap
// holds one and builds from it; its constructor fills the index's own conventions.
//
//   const OvernightIndexSwap overnight_index_swap = MakeOvernightIndexSwap(terms).build();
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
