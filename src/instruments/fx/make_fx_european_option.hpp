// MakeFxEuropeanOption: the builder of a European FX option; every setting optional until
// build().
//
//   FxEuropeanOption o = MakeFxEuropeanOption().with_identifier("EURUSD-C-1.10").with_expiry_date(expiry)
//                            .with_strike(Strike::absolute(1.10)).with_option_type(OptionType::Call)
//                            .with_base_currency(Currency::EUR).with_quote_currency(Currency::USD)
//                            .with_fx_pair(FxPair(Currency::EUR, Currency::USD)).build();
#pragma once

#include <optional>
#include <string>

#include "instruments/fx/fx_european_option.hpp"

namespace corvane {

class MakeFxEuropeanOption {
 public:
  [[nodiscard]] MakeFxEuropeanOption with_identifier(std::string identifier) const;
  [[nodiscard]] MakeFxEuropeanOption with_expiry_date(Date date) const;
  [[nodiscard]] MakeFxEuropeanOption with_strike(Strike strike) const;
  [[nodiscard]] MakeFxEuropeanOption with_option_type(OptionType type) const;
  [[nodiscard]] MakeFxEuropeanOption with_day_counter(DayCounter day_counter) const;
  [[nodiscard]] MakeFxEuropeanOption with_base_currency(Currency currency) const;
  [[nodiscard]] MakeFxEuropeanOption with_quote_currency(Currency currency) const;
  [[nodiscard]] MakeFxEuropeanOption with_fx_pair(FxPair pair) const;

  // ValueNotSet, in this order: "Identifier", "Expiry date", "Strike", "Option type",
  // "Base currency", "Quote currency", "FX pair". InvalidValue "Strike must be finite and
  // positive, got {}" for an absolute strike (an FX rate is positive), "Strike must be
  // finite, got {}" for a relative one. Day counter: Actual360 when unset.
  FxEuropeanOption build() const;

 private:
  std::optional<std::string> identifier_;
  std::optional<Date> expiry_date_;
  std::optional<Strike> strike_;
  std::optional<OptionType> option_type_;
  std::optional<DayCounter> day_counter_;
  std::optional<Currency> base_currency_;
  std::optional<Currency> quote_currency_;
  std::optional<FxPair> fx_pair_;
};

}  // namespace corvane
