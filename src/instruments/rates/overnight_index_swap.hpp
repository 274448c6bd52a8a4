// OvernightIndexSwap: a fixed leg against a leg of overnight coupons that compound (or
// average) the daily fixings of one overnight index, both in the index's currency. Built
// from an OIS quote's conventions by MakeOvernightIndexSwap; the constructor checks that
// the legs fit the index.
//
//   OvernightIndexSwap ois = MakeOvernightIndexSwap(MarketIndexKind::SOFR, trade_date, Period(10, TimeUnit::Years), 0.04).build();
#pragma once

#include <string>
#include <vector>

#include "instruments/instrument.hpp"
#include "instruments/cashflows/leg.hpp"

namespace corvane {

class OvernightIndexSwap final : public Instrument {
 public:
  // InvalidValue "Index is not rate index"; "OIS requires a simple overnight rate index"
  // for a term index or a compounded rate; "OIS requires fixed and overnight coupon legs
  // in its index currency" when a leg is empty, in another currency, holds another kind
  // of coupon or another index, or an overnight coupon lacks its observation conventions.
  OvernightIndexSwap(std::string identifier, Leg<double> fixed_leg, Leg<double> overnight_leg, MarketIndex market_index,
                     Currency currency);

  std::string identifier() const override { return identifier_; }
  // The fixed leg, then the overnight leg.
  const std::vector<Leg<double>>& legs() const noexcept { return legs_; }
  const MarketIndex& market_index() const noexcept { return market_index_; }
  Currency currency() const noexcept { return currency_; }

 private:
  std::string identifier_;
  std::vector<Leg<double>> legs_;
  MarketIndex market_index_;
  Currency currency_;
};

}  // namespace corvane
