// FxForward: an agreement to exchange one unit of the base currency for the forward price
// in the quote currency on the delivery date, deliverable or cash-settled (non-deliverable)
// in a settlement currency at a fixing date. It is quoted by its outright price, its
// forward points (forward minus spot), or both.
//
//   FxForward f = MakeFxForward().with_identifier("EURUSD-3M").with_forward_price(1.0875)...build();
#pragma once

#include <optional>
#include <string>

#include "instruments/instrument.hpp"
#include "currencies/currency.hpp"
#include "instruments/position.hpp"
#include "time/date.hpp"
#include "time/day_counter.hpp"

namespace corvane {

class FxForward final : public Instrument {
 public:
  // Built by MakeFxForward, which checks the terms; at least one of price and points.
  FxForward(std::optional<double> forward_price, std::optional<double> forward_points, std::string identifier,
            bool non_deliverable, std::optional<Currency> settlement_currency, std::optional<Date> fixing_date,
            Date delivery_date, DayCounter day_counter, Currency base_currency, Currency quote_currency);

  // Quote-currency units per base unit.
  const std::optional<double>& forward_price() const noexcept { return forward_price_; }
  const std::optional<double>& forward_points() const noexcept { return forward_points_; }
  std::string identifier() const override { return identifier_; }
  bool non_deliverable() const noexcept { return non_deliverable_; }
  // Present for a non-deliverable forward only.
  const std::optional<Currency>& settlement_currency() const noexcept { return settlement_currency_; }
  const std::optional<Date>& fixing_date() const noexcept { return fixing_date_; }
  Date delivery_date() const noexcept { return delivery_date_; }
  DayCounter day_counter() const noexcept { return day_counter_; }
  Currency base_currency() const noexcept { return base_currency_; }
  Currency quote_currency() const noexcept { return quote_currency_; }

 private:
  std::optional<double> forward_price_;
  std::optional<double> forward_points_;
  std::string identifier_;
  bool non_deliverable_;
  std::optional<Currency> settlement_currency_;
  std::optional<Date> fixing_date_;
  Date delivery_date_;
  DayCounter day_counter_;
  Currency base_currency_;
  Currency quote_currency_;
};

using FxForwardTrade = Position<FxForward>;

}  // namespace corvane
