// MakeEquityForward: the builder of an equity forward; every setting optional until build().
//
//   EquityForward f = MakeEquityForward().with_identifier("SX5E-FWD").with_market_index(MarketIndex::equity("SX5E"))
//                         .with_delivery_date(Date(2025, 3, 21)).with_strike(4800.0).with_currency(Currency::EUR).build();
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "instruments/builder_field.hpp"
#include "instruments/equity/equity_forward.hpp"
#include "instruments/equity/equity_forward_terms.hpp"

namespace corvane {

class MakeEquityForward {
 public:
  MakeEquityForward() = default;
  explicit MakeEquityForward(EquityForwardTerms terms) : terms_(std::move(terms)) {}
  const EquityForwardTerms& terms() const { return terms_; }

  [[nodiscard]] MakeEquityForward with_identifier(std::string identifier) const {
    return with_term(*this, &EquityForwardTerms::identifier, std::move(identifier));
  }
  // Not checked to be an equity index: a forward on any quoted underlying discounts alike.
  [[nodiscard]] MakeEquityForward with_market_index(MarketIndex index) const {
    return with_term(*this, &EquityForwardTerms::market_index, std::move(index));
  }
  [[nodiscard]] MakeEquityForward with_delivery_date(Date date) const {
    return with_term(*this, &EquityForwardTerms::delivery_date, date);
  }
  [[nodiscard]] MakeEquityForward with_strike(double strike) const {
    return with_term(*this, &EquityForwardTerms::strike, strike);
  }
  [[nodiscard]] MakeEquityForward with_day_counter(DayCounter day_counter) const {
    return with_term(*this, &EquityForwardTerms::day_counter, day_counter);
  }
  [[nodiscard]] MakeEquityForward with_currency(Currency currency) const {
    return with_term(*this, &EquityForwardTerms::currency, currency);
  }

  // ValueNotSet, in this order: "Identifier", "Market index", "Delivery date", "Strike",
  // "Currency". InvalidValue "Strike must be finite and positive, got {}". Day counter:
  // Actual360 when unset.
  EquityForward build() const;

 private:
  EquityForwardTerms terms_;
};

}  // namespace corvane
