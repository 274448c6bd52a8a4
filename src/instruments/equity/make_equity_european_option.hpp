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
#include <utility>

#include "instruments/builder_field.hpp"
#include "instruments/equity/equity_european_option.hpp"
#include "instruments/equity/equity_european_option_terms.hpp"

namespace corvane {

class MakeEquityEuropeanOption {
 public:
  MakeEquityEuropeanOption() = default;
  explicit MakeEquityEuropeanOption(EquityEuropeanOptionTerms terms) : terms_(std::move(terms)) {}
  const EquityEuropeanOptionTerms& terms() const { return terms_; }

  [[nodiscard]] MakeEquityEuropeanOption with_identifier(std::string identifier) const {
    return with_term(*this, &EquityEuropeanOptionTerms::identifier, std::move(identifier));
  }
  [[nodiscard]] MakeEquityEuropeanOption with_market_index(MarketIndex index) const {
    return with_term(*this, &EquityEuropeanOptionTerms::market_index, std::move(index));
  }
  [[nodiscard]] MakeEquityEuropeanOption with_expiry_date(Date date) const {
    return with_term(*this, &EquityEuropeanOptionTerms::expiry_date, date);
  }
  [[nodiscard]] MakeEquityEuropeanOption with_strike(Strike strike) const {
    return with_term(*this, &EquityEuropeanOptionTerms::strike, strike);
  }
  [[nodiscard]] MakeEquityEuropeanOption with_option_type(OptionType type) const {
    return with_term(*this, &EquityEuropeanOptionTerms::option_type, type);
  }
  [[nodiscard]] MakeEquityEuropeanOption with_day_counter(DayCounter day_counter) const {
    return with_term(*this, &EquityEuropeanOptionTerms::day_counter, day_counter);
  }
  [[nodiscard]] MakeEquityEuropeanOption with_currency(Currency currency) const {
    return with_term(*this, &EquityEuropeanOptionTerms::currency, currency);
  }

  // ValueNotSet, in this order: "Identifier", "Market index", "Expiry date", "Strike",
  // "Option type", "Currency". InvalidValue "Strike must be finite and positive, got {}"
  // for an absolute strike (an equity price is positive), "Strike must be finite, got {}"
  // for a relative one. Day counter: Actual360 when unset.
  EquityEuropeanOption build() const;

 private:
  EquityEuropeanOptionTerms terms_;
};

}  // namespace corvane
