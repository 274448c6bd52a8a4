// EquityForward: an agreement to buy the equity named by its market index at the strike
// (the delivery price) on the delivery date. Discounted on the curve of its own index.
//
//   EquityForward f = MakeEquityForward().with_identifier("SX5E-FWD").with_strike(4800.0)...build();
#pragma once

#include <optional>
#include <string>

#include "instruments/discountable.hpp"
#include "instruments/instrument.hpp"
#include "currencies/currency.hpp"
#include "indices/market_index.hpp"
#include "instruments/position.hpp"
#include "time/date.hpp"
#include "time/day_counter.hpp"

namespace corvane {

class EquityForward final : public Instrument, public Discountable {
 public:
  EquityForward(std::string identifier, MarketIndex market_index, double strike, Date delivery_date,
                DayCounter day_counter, Currency currency);

  std::string identifier() const override { return identifier_; }
  MarketIndex market_index() const { return market_index_; }
  double strike() const noexcept { return strike_; }
  Date delivery_date() const noexcept { return delivery_date_; }
  DayCounter day_counter() const noexcept { return day_counter_; }

  AssetClass asset_class() const override { return AssetClass::Equity; }
  std::optional<MarketIndex> discount_index() const override { return market_index_; }
  Currency currency() const override { return currency_; }

 private:
  std::string identifier_;
  MarketIndex market_index_;
  double strike_;
  Date delivery_date_;
  DayCounter day_counter_;
  Currency currency_;
};

using EquityForwardTrade = Position<EquityForward>;

}  // namespace corvane
