// MakeFxForward: the builder of an FX forward. Every setting is optional until build(),
// which checks the required ones in a fixed order and then the combination.
//
//   FxForward f = MakeFxForward().with_identifier("EURUSD-3M").with_delivery_date(Date(2024, 6, 19))
//                     .with_base_currency(Currency::EUR).with_quote_currency(Currency::USD)
//                     .with_forward_price(1.0875).build();
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "currencies/currency.hpp"
#include "instruments/builder_field.hpp"
#include "instruments/fx/fx_forward.hpp"
#include "instruments/fx/fx_forward_terms.hpp"
#include "time/date.hpp"
#include "time/day_counter.hpp"

namespace corvane {

class MakeFxForward {
 public:
  MakeFxForward() = default;
  explicit MakeFxForward(FxForwardTerms terms) : terms_(std::move(terms)) {}
  const FxForwardTerms& terms() const { return terms_; }

  [[nodiscard]] MakeFxForward with_identifier(std::string identifier) const {
    return with_term(*this, &FxForwardTerms::identifier, std::move(identifier));
  }
  [[nodiscard]] MakeFxForward with_forward_price(double price) const {
    return with_term(*this, &FxForwardTerms::forward_price, price);
  }
  [[nodiscard]] MakeFxForward with_forward_points(double points) const {
    return with_term(*this, &FxForwardTerms::forward_points, points);
  }
  [[nodiscard]] MakeFxForward with_delivery_date(Date date) const {
    return with_term(*this, &FxForwardTerms::delivery_date, date);
  }
  [[nodiscard]] MakeFxForward with_day_counter(DayCounter day_counter) const {
    return with_term(*this, &FxForwardTerms::day_counter, day_counter);
  }
  [[nodiscard]] MakeFxForward with_base_currency(Currency currency) const {
    return with_term(*this, &FxForwardTerms::base_currency, currency);
  }
  [[nodiscard]] MakeFxForward with_quote_currency(Currency currency) const {
    return with_term(*this, &FxForwardTerms::quote_currency, currency);
  }
  // Physically delivered (also the default).
  [[nodiscard]] MakeFxForward with_deliverable() const {
    FxForwardTerms terms = terms_;
    terms.settlement_currency.reset();
    terms.fixing_date.reset();
    return MakeFxForward(std::move(terms));
  }
  // Cash-settled in `settlement_currency` at the rate fixed on `fixing_date`.
  [[nodiscard]] MakeFxForward with_non_deliverable(Currency settlement_currency, Date fixing_date) const {
    FxForwardTerms terms = terms_;
    terms.settlement_currency = settlement_currency;
    terms.fixing_date = fixing_date;
    return MakeFxForward(std::move(terms));
  }

  // ValueNotSet, in this order: "Identifier", "Delivery date", "Base currency", "Quote
  // currency"; then InvalidValue "FxPair: base and quote must differ, got {}/{}" for one
  // currency twice; then ValueNotSet "Either forward price or forward points". InvalidValue:
  // "Forward price must be finite and positive, got {}", "Forward points must be finite, got {}",
  // "NDF fixing date cannot be after delivery date" (equal dates pass). The day counter
  // defaults to Actual360.
  FxForward build() const;

 private:
  FxForwardTerms terms_;
};

}  // namespace corvane
