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
#include <utility>

#include "instruments/builder_field.hpp"
#include "instruments/rates/european_swaption.hpp"
#include "instruments/rates/leg_conventions.hpp"
#include "instruments/rates/swaption_terms.hpp"
#include "rate_conventions/rate_definition.hpp"

namespace corvane {

class MakeSwaption {
 public:
  MakeSwaption() = default;
  explicit MakeSwaption(SwaptionTerms terms) : terms_(std::move(terms)) {}
  const SwaptionTerms& terms() const { return terms_; }

  [[nodiscard]] MakeSwaption with_identifier(std::string identifier) const {
    return with_term(*this, &SwaptionTerms::identifier, std::move(identifier));
  }
  [[nodiscard]] MakeSwaption with_strike(double strike) const {
    return with_term(*this, &SwaptionTerms::strike, strike);
  }
  [[nodiscard]] MakeSwaption with_notional(double notional) const {
    return with_term(*this, &SwaptionTerms::notional, notional);
  }
  [[nodiscard]] MakeSwaption with_market_index(MarketIndex index) const {
    return with_term(*this, &SwaptionTerms::market_index, std::move(index));
  }
  [[nodiscard]] MakeSwaption with_currency(Currency currency) const {
    return with_term(*this, &SwaptionTerms::currency, currency);
  }
  [[nodiscard]] MakeSwaption with_expiry_date(Date date) const {
    return with_term(*this, &SwaptionTerms::expiry_date, date);
  }
  [[nodiscard]] MakeSwaption with_swap_tenor_date(Date date) const {
    return with_term(*this, &SwaptionTerms::swap_tenor_date, date);
  }
  [[nodiscard]] MakeSwaption with_start_date(Date date) const {
    return with_term(*this, &SwaptionTerms::start_date, date);
  }
  [[nodiscard]] MakeSwaption with_rate_definition(RateDefinition definition) const {
    return with_term(*this, &SwaptionTerms::rate_definition, definition);
  }
  [[nodiscard]] MakeSwaption with_fixed_leg_frequency(Frequency frequency) const {
    return with_term(*this, &SwaptionTerms::fixed_leg_frequency, frequency);
  }
  [[nodiscard]] MakeSwaption with_floating_leg_frequency(Frequency frequency) const {
    return with_term(*this, &SwaptionTerms::floating_leg_frequency, frequency);
  }
  // Payer when unset.
  [[nodiscard]] MakeSwaption with_swaption_type(SwaptionType type) const {
    return with_term(*this, &SwaptionTerms::swaption_type, type);
  }
  [[nodiscard]] MakeSwaption with_calendar(Calendar calendar) const {
    return with_convention(*this, &LegConventions::calendar, std::move(calendar));
  }
  [[nodiscard]] MakeSwaption with_end_of_month(bool end_of_month) const {
    return with_convention(*this, &LegConventions::end_of_month, end_of_month);
  }
  [[nodiscard]] MakeSwaption with_business_day_convention(BusinessDayConvention convention) const {
    return with_convention(*this, &LegConventions::business_day_convention, convention);
  }
  [[nodiscard]] MakeSwaption with_date_generation_rule(DateGenerationRule rule) const {
    return with_convention(*this, &LegConventions::date_generation_rule, rule);
  }

  // ValueNotSet, in this order: "Strike", "Expiry", "Identifier", "Market index",
  // "Currency", "Swap tenor date", "Notional"; InvalidValue "EuropeanSwaption '{identifier}':
  // maturity date {} must be after its start date {}" (the start date, or the expiry where
  // none is set); then the swap builder's errors unchanged
  // (its "Rate definition" when none is set, "Fixed rate must be finite, got {}" for a
  // non-finite strike).
  EuropeanSwaption build() const;

 private:
  SwaptionTerms terms_;
};

}  // namespace corvane
