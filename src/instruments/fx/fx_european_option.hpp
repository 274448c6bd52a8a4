// FxEuropeanOption: the right to exchange one unit of the base currency for the strike in
// the quote currency on the expiry date. Its market index is always the FX pair's index.
//
//   FxEuropeanOption o = MakeFxEuropeanOption().with_identifier("EURUSD-C-1.10")...build();
#pragma once

#include <string>

#include "instruments/instrument.hpp"
#include "currencies/currency.hpp"
#include "indices/fx_pair.hpp"
#include "indices/market_index.hpp"
#include "instruments/option_type.hpp"
#include "instruments/position.hpp"
#include "time/date.hpp"
#include "time/day_counter.hpp"
#include "volatility_indexing/strike.hpp"

namespace corvane {

class FxEuropeanOption final : public Instrument {
 public:
  FxEuropeanOption(Strike strike, std::string identifier, MarketIndex market_index, Date expiry_date,
                   OptionType option_type, DayCounter day_counter, Currency base_currency, Currency quote_currency);

  const Strike& strike() const noexcept { return strike_; }
  std::string identifier() const override { return identifier_; }
  const MarketIndex& market_index() const noexcept { return market_index_; }
  Date expiry_date() const noexcept { return expiry_date_; }
  OptionType option_type() const noexcept { return option_type_; }
  // The convention of the year fraction to expiry.
  DayCounter day_counter() const noexcept { return day_counter_; }
  Currency base_currency() const noexcept { return base_currency_; }
  Currency quote_currency() const noexcept { return quote_currency_; }

  // The pair of the market index; InvalidValue "Invalid Market Index for
  // FXEuropeanOption" for another index (never for an option from the builder).
  FxPair pair() const;

 private:
  Strike strike_;
  std::string identifier_;
  MarketIndex market_index_;
  Date expiry_date_;
  OptionType option_type_;
  DayCounter day_counter_;
  Currency base_currency_;
  Currency quote_currency_;
};

using FxEuropeanOptionTrade = Position<FxEuropeanOption>;

}  // namespace corvane
