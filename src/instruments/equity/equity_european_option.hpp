// EquityEuropeanOption: the right to buy (call) or sell (put) the equity named by its
// market index at the strike on the expiry date. The discount policy chooses its curve.
//
//   EquityEuropeanOption o = MakeEquityEuropeanOption().with_identifier("SX5E-C-5000")...build();
#pragma once

#include <optional>
#include <string>

#include "instruments/discountable.hpp"
#include "instruments/instrument.hpp"
#include "instruments/option_type.hpp"
#include "instruments/position.hpp"
#include "time/date.hpp"
#include "time/day_counter.hpp"
#include "volatility_indexing/strike.hpp"

namespace corvane {

class EquityEuropeanOption final : public Instrument, public Discountable {
 public:
  EquityEuropeanOption(Strike strike, std::string identifier, MarketIndex market_index, Date expiry_date,
                       OptionType option_type, DayCounter day_counter, Currency currency);

  const Strike& strike() const noexcept { return strike_; }
  std::string identifier() const override { return identifier_; }
  const MarketIndex& market_index() const noexcept { return market_index_; }
  Date expiry_date() const noexcept { return expiry_date_; }
  OptionType option_type() const noexcept { return option_type_; }
  // The convention of the year fraction to expiry.
  DayCounter day_counter() const noexcept { return day_counter_; }

  AssetClass asset_class() const override { return AssetClass::Equity; }
  std::optional<MarketIndex> discount_index() const override { return std::nullopt; }
  Currency currency() const override { return currency_; }

 private:
  Strike strike_;
  std::string identifier_;
  MarketIndex market_index_;
  Date expiry_date_;
  OptionType option_type_;
  DayCounter day_counter_;
  Currency currency_;
};

using EquityEuropeanOptionTrade = Position<EquityEuropeanOption>;

}  // namespace corvane
