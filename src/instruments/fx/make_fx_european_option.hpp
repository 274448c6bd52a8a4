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
#include <utility>

#include "instruments/builder_field.hpp"
#include "instruments/fx/fx_european_option.hpp"
#include "instruments/fx/fx_european_option_terms.hpp"

namespace corvane {

class MakeFxEuropeanOption {
 public:
  MakeFxEuropeanOption() = default;
  explicit MakeFxEuropeanOption(FxEuropeanOptionTerms terms) : terms_(std::move(terms)) {}
  const FxEuropeanOptionTerms& terms() const { return terms_; }

  [[nodiscard]] MakeFxEuropeanOption with_identifier(std::string identifier) const {
    return with_term(*this, &FxEuropeanOptionTerms::identifier, std::move(identifier));
  }
  [[nodiscard]] MakeFxEuropeanOption with_expiry_date(Date date) const {
    return with_term(*this, &FxEuropeanOptionTerms::expiry_date, date);
  }
  [[nodiscard]] MakeFxEuropeanOption with_strike(Strike strike) const {
    return with_term(*this, &FxEuropeanOptionTerms::strike, strike);
  }
  [[nodiscard]] MakeFxEuropeanOption with_option_type(OptionType type) const {
    return with_term(*this, &FxEuropeanOptionTerms::option_type, type);
  }
  [[nodiscard]] MakeFxEuropeanOption with_day_counter(DayCounter day_counter) const {
    return with_term(*this, &FxEuropeanOptionTerms::day_counter, day_counter);
  }
  [[nodiscard]] MakeFxEuropeanOption with_base_currency(Currency currency) const {
    return with_term(*this, &FxEuropeanOptionTerms::base_currency, currency);
  }
  [[nodiscard]] MakeFxEuropeanOption with_quote_currency(Currency currency) const {
    return with_term(*this, &FxEuropeanOptionTerms::quote_currency, currency);
  }
  [[nodiscard]] MakeFxEuropeanOption with_fx_pair(FxPair pair) const {
    return with_term(*this, &FxEuropeanOptionTerms::fx_pair, pair);
  }

  // ValueNotSet, in this order: "Identifier", "Expiry date", "Strike", "Option type",
  // "Base currency", "Quote currency", "FX pair". InvalidValue "Strike must be finite and
  // positive, got {}" for an absolute strike (an FX rate is positive), "Strike must be
  // finite, got {}" for a relative one. Day counter: Actual360 when unset.
  FxEuropeanOption build() const;

 private:
  FxEuropeanOptionTerms terms_;
};

}  // namespace corvane
