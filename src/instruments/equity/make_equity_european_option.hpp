// MakeEquityEuropeanOption: the builder of a European equity option; every setting
// optional until build().
//
//   EquityEuropeanOption o = MakeEquityEuropeanOption().with_identifier("SX5E-C-5000")
//                                .with_market_index(MarketIndex::equity("SX5E")).with_expiry_date(expiry)
//                                .with_strike(Strike::absolute(5000.0)).with_option_type(OptionType::Call)
//                                .with_currency(Currency::EUR).build();
#pragma once

#include <optional>
#include <string>

#include "instruments/equity/equity_european_option.hpp"

namespace corvane {

class MakeEquityEuropeanOption {
 public:
  [[nodiscard]] MakeEquityEuropeanOption with_identifier(std::string identifier) const;
  [[nodiscard]] MakeEquityEuropeanOption with_market_index(MarketIndex index) const;
  [[nodiscard]] MakeEquityEuropeanOption with_expiry_date(Date date) const;
  [[nodiscard]] MakeEquityEuropeanOption with_strike(Strike strike) const;
  [[nodiscard]] MakeEquityEuropeanOption with_option_type(OptionType type) const;
  [[nodiscard]] MakeEquityEuropeanOption with_day_counter(DayCounter day_counter) const;
  [[nodiscard]] MakeEquityEuropeanOption with_currency(Currency currency) const;

  // ValueNotSet, in this order: "Identifier", "Market index", "Expiry date", "Strike",
  // "Option type", "Currency". InvalidValue "Strike must be finite and positive, got {}"
  // for an absolute strike (an equity price is positive), "Strike must be finite, got {}"
  // for a relative one. Day counter: Actual360 when unset.
  EquityEuropeanOption build() const;

 private:
  std::optional<std::string> identifier_;
  std::optional<MarketIndex> market_index_;
  std::optional<Date> expiry_date_;
  std::optional<Strike> strike_;
  std::optional<OptionType> option_type_;
  std::optional<DayCounter> day_counter_;
  std::optional<Currency> currency_;
};

}  // namespace corvane
