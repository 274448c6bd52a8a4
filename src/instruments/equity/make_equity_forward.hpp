// MakeEquityForward: the builder of an equity forward; every setting optional until build().
//
//   EquityForward f = MakeEquityForward().with_identifier("SX5E-FWD").with_market_index(MarketIndex::equity("SX5E"))
//                         .with_delivery_date(Date(2025, 3, 21)).with_strike(4800.0).with_currency(Currency::EUR).build();
#pragma once

#include <optional>
#include <string>

#include "instruments/equity/equity_forward.hpp"

namespace corvane {

class MakeEquityForward {
 public:
  [[nodiscard]] MakeEquityForward with_identifier(std::string identifier) const;
  // Not checked to be an equity index: a forward on any quoted underlying discounts alike.
  [[nodiscard]] MakeEquityForward with_market_index(MarketIndex index) const;
  [[nodiscard]] MakeEquityForward with_delivery_date(Date date) const;
  [[nodiscard]] MakeEquityForward with_strike(double strike) const;
  [[nodiscard]] MakeEquityForward with_day_counter(DayCounter day_counter) const;
  [[nodiscard]] MakeEquityForward with_currency(Currency currency) const;

  // ValueNotSet, in this order: "Identifier", "Market index", "Delivery date", "Strike",
  // "Currency". InvalidValue "Strike must be finite, got {}". Day counter: Actual360 when unset.
  EquityForward build() const;

 private:
  std::optional<std::string> identifier_;
  std::optional<MarketIndex> market_index_;
  std::optional<Date> delivery_date_;
  std::optional<double> strike_;
  std::optional<DayCounter> day_counter_;
  std::optional<Currency> currency_;
};

}  // namespace corvane
