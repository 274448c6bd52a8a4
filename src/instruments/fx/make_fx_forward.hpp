// MakeFxForward: the builder of an FX forward. Every setting is optional until build(),
// which checks the required ones in a fixed order and then the combination.
//
//   FxForward f = MakeFxForward().with_identifier("EURUSD-3M").with_delivery_date(Date(2024, 6, 19))
//                     .with_base_currency(Currency::EUR).with_quote_currency(Currency::USD)
//                     .with_forward_price(1.0875).build();
#pragma once

#include <optional>
#include <string>

#include "currencies/currency.hpp"
#include "instruments/fx/fx_forward.hpp"
#include "time/date.hpp"
#include "time/day_counter.hpp"

namespace corvane {

class MakeFxForward {
 public:
  [[nodiscard]] MakeFxForward with_identifier(std::string identifier) const;
  [[nodiscard]] MakeFxForward with_forward_price(double price) const;
  [[nodiscard]] MakeFxForward with_forward_points(double points) const;
  [[nodiscard]] MakeFxForward with_delivery_date(Date date) const;
  [[nodiscard]] MakeFxForward with_day_counter(DayCounter day_counter) const;
  [[nodiscard]] MakeFxForward with_base_currency(Currency currency) const;
  [[nodiscard]] MakeFxForward with_quote_currency(Currency currency) const;
  // Physically delivered (also the default).
  [[nodiscard]] MakeFxForward with_deliverable() const;
  // Cash-settled in `settlement_currency` at the rate fixed on `fixing_date`.
  [[nodiscard]] MakeFxForward with_non_deliverable(Currency settlement_currency, Date fixing_date) const;

  // ValueNotSet, in this order: "Identifier", "Delivery date", "Base currency", "Quote
  // currency", then "Either forward price or forward points". InvalidValue: "Forward
  // price must be finite and positive, got {}", "Forward points must be finite, got {}",
  // "NDF fixing date cannot be after delivery date" (equal dates pass). The day counter
  // defaults to Actual360.
  FxForward build() const;

 private:
  std::optional<std::string> identifier_;
  std::optional<double> forward_price_;
  std::optional<double> forward_points_;
  std::optional<Date> delivery_date_;
  std::optional<DayCounter> day_counter_;
  std::optional<Currency> base_currency_;
  std::optional<Currency> quote_currency_;
  std::optional<Currency> settlement_currency_;  // set: non-deliverable
  std::optional<Date> fixing_date_;
};

}  // namespace corvane
