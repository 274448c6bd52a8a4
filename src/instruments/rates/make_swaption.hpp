// MakeSwaption: the builder of a European swaption over the AD number. It builds the
// underlying swap with MakeSwap from the swaption's terms: the strike as fixed rate, from
// the swap start date (the expiry date when unset) to the swap tenor date. It takes no
// side: payer or receiver is the swaption type, and a position carries the side.
//
//   EuropeanSwaption s = MakeSwaption().with_identifier("USD-1Yx5Y").with_strike(0.04).with_notional(1.0)
//                            .with_market_index(MarketIndexKind::SOFR).with_currency(Currency::USD)
//                            .with_expiry_date(Date(2025, 1, 15)).with_swap_tenor_date(Date(2030, 1, 15))
//                            .with_rate_definition(def).build();
#pragma once

#include <optional>
#include <string>

#include "instruments/rates/european_swaption.hpp"
#include "instruments/rates/leg_conventions.hpp"
#include "rates/conventions/rate_definition.hpp"

namespace corvane {

class MakeSwaption {
 public:
  [[nodiscard]] MakeSwaption with_identifier(std::string identifier) const;
  [[nodiscard]] MakeSwaption with_strike(double strike) const;
  [[nodiscard]] MakeSwaption with_notional(double notional) const;
  [[nodiscard]] MakeSwaption with_market_index(MarketIndex index) const;
  [[nodiscard]] MakeSwaption with_currency(Currency currency) const;
  [[nodiscard]] MakeSwaption with_expiry_date(Date date) const;
  [[nodiscard]] MakeSwaption with_swap_tenor_date(Date date) const;
  [[nodiscard]] MakeSwaption with_start_date(Date date) const;
  [[nodiscard]] MakeSwaption with_rate_definition(RateDefinition definition) const;
  [[nodiscard]] MakeSwaption with_fixed_leg_frequency(Frequency frequency) const;
  [[nodiscard]] MakeSwaption with_floating_leg_frequency(Frequency frequency) const;
  // Payer when unset.
  [[nodiscard]] MakeSwaption with_swaption_type(SwaptionType type) const;
  [[nodiscard]] MakeSwaption with_calendar(Calendar calendar) const;
  [[nodiscard]] MakeSwaption with_end_of_month(bool end_of_month) const;
  [[nodiscard]] MakeSwaption with_business_day_convention(BusinessDayConvention convention) const;
  [[nodiscard]] MakeSwaption with_date_generation_rule(DateGenerationRule rule) const;

  // ValueNotSet, in this order: "Strike", "Expiry", "Identifier", "Market index",
  // "Currency", "Swap tenor date", "Notional"; then the swap builder's errors unchanged
  // (its "Rate definition" when none is set, "Fixed rate must be finite, got {}" for a
  // non-finite strike).
  EuropeanSwaption build() const;

 private:
  std::optional<std::string> identifier_;
  std::optional<double> strike_;
  std::optional<double> notional_;
  std::optional<MarketIndex> market_index_;
  std::optional<Currency> currency_;
  std::optional<Date> expiry_date_;
  std::optional<Date> swap_tenor_date_;
  std::optional<Date> start_date_;
  std::optional<RateDefinition> rate_definition_;
  std::optional<Frequency> fixed_leg_frequency_;
  std::optional<Frequency> floating_leg_frequency_;
  std::optional<SwaptionType> swaption_type_;
  LegConventions conventions_;
};

}  // namespace corvane
