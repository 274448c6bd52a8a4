// CapletFloorletTerms: the terms of one caplet or floorlet traded on its own, as plain
// values. Every field is required and none is checked against another: the caplet is
// assembled from them as they are.
//
//   const CapletFloorlet caplet = terms.caplet();
#pragma once

#include <string>

#include "currencies/currency.hpp"
#include "indices/market_index.hpp"
#include "instruments/rates/cap_floor.hpp"
#include "time/date.hpp"
#include "volatility_indexing/strike.hpp"

namespace corvane {

struct CapletFloorletTerms {
  std::string identifier;
  Date fixing_date;
  Date start_accrual_date;
  Date end_accrual_date;
  Date payment_date;
  Strike strike;
  Currency currency;
  MarketIndex market_index;
  CapletFloorletType payoff_type;

  CapletFloorlet caplet() const {
    return CapletFloorlet(strike, identifier, market_index, fixing_date, start_accrual_date, end_accrual_date,
                          payment_date, payoff_type, currency);
  }
};

}  // namespace corvane
