// MakeFixFloatCrossCurrencySwap: the builder of a fixed-against-floating cross-currency
// swap: a fixed domestic leg on the builder's side, a floating foreign leg on the other,
// both Bullet legs carrying their notional exchanges.
//
//   auto s = MakeFixFloatCrossCurrencySwap<double>().with_identifier("EURUSD-XCCY-5Y")
//                .with_domestic_notional(1e7).with_foreign_notional(1.09e7).with_fixed_rate(0.03)...build();
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "ad/scalar.hpp"
#include "instruments/builder_field.hpp"
#include "instruments/rates/fix_float_cross_currency_swap.hpp"
#include "instruments/rates/fix_float_cross_currency_swap_terms.hpp"
#include "instruments/rates/leg_conventions.hpp"
#include "instruments/side.hpp"
#include "rate_conventions/rate_definition.hpp"
#include "time/date.hpp"

namespace corvane {

template <Scalar T>
class MakeFixFloatCrossCurrencySwap {
 public:
  MakeFixFloatCrossCurrencySwap() = default;
  explicit MakeFixFloatCrossCurrencySwap(FixFloatCrossCurrencySwapTerms terms) : terms_(std::move(terms)) {}
  const FixFloatCrossCurrencySwapTerms& terms() const { return terms_; }

  [[nodiscard]] MakeFixFloatCrossCurrencySwap with_identifier(std::string identifier) const {
    return with_term(*this, &FixFloatCrossCurrencySwapTerms::identifier, std::move(identifier));
  }
  [[nodiscard]] MakeFixFloatCrossCurrencySwap with_domestic_notional(double notional) const {
    return with_term(*this, &FixFloatCrossCurrencySwapTerms::domestic_notional, notional);
  }
  [[nodiscard]] MakeFixFloatCrossCurrencySwap with_foreign_notional(double notional) const {
    return with_term(*this, &FixFloatCrossCurrencySwapTerms::foreign_notional, notional);
  }
  [[nodiscard]] MakeFixFloatCrossCurrencySwap with_fixed_rate(double rate) const {
    return with_term(*this, &FixFloatCrossCurrencySwapTerms::fixed_rate, rate);
  }
  // Of the foreign floating leg; 0 when unset.
  [[nodiscard]] MakeFixFloatCrossCurrencySwap with_spread(double spread) const {
    return with_term(*this, &FixFloatCrossCurrencySwapTerms::spread, spread);
  }
  [[nodiscard]] MakeFixFloatCrossCurrencySwap with_rate_definition(RateDefinition definition) const {
    return with_term(*this, &FixFloatCrossCurrencySwapTerms::rate_definition, definition);
  }
  [[nodiscard]] MakeFixFloatCrossCurrencySwap with_floating_index(MarketIndex index) const {
    return with_term(*this, &FixFloatCrossCurrencySwapTerms::floating_index, std::move(index));
  }
  [[nodiscard]] MakeFixFloatCrossCurrencySwap with_domestic_currency(Currency currency) const {
    return with_term(*this, &FixFloatCrossCurrencySwapTerms::domestic_currency, currency);
  }
  [[nodiscard]] MakeFixFloatCrossCurrencySwap with_foreign_currency(Currency currency) const {
    return with_term(*this, &FixFloatCrossCurrencySwapTerms::foreign_currency, currency);
  }
  [[nodiscard]] MakeFixFloatCrossCurrencySwap with_start_date(Date date) const {
    return with_term(*this, &FixFloatCrossCurrencySwapTerms::start_date, date);
  }
  [[nodiscard]] MakeFixFloatCrossCurrencySwap with_maturity_date(Date date) const {
    return with_term(*this, &FixFloatCrossCurrencySwapTerms::maturity_date, date);
  }
  // Semiannual and Quarterly when unset.
  [[nodiscard]] MakeFixFloatCrossCurrencySwap with_domestic_leg_frequency(Frequency frequency) const {
    return with_term(*this, &FixFloatCrossCurrencySwapTerms::domestic_leg_frequency, frequency);
  }
  [[nodiscard]] MakeFixFloatCrossCurrencySwap with_foreign_leg_frequency(Frequency frequency) const {
    return with_term(*this, &FixFloatCrossCurrencySwapTerms::foreign_leg_frequency, frequency);
  }
  // The side of the domestic leg; unset, it receives.
  [[nodiscard]] MakeFixFloatCrossCurrencySwap with_side(Side side) const {
    return with_term(*this, &FixFloatCrossCurrencySwapTerms::side, side);
  }
  [[nodiscard]] MakeFixFloatCrossCurrencySwap with_calendar(Calendar calendar) const {
    return with_convention(*this, &LegConventions::calendar, std::move(calendar));
  }
  [[nodiscard]] MakeFixFloatCrossCurrencySwap with_end_of_month(bool end_of_month) const {
    return with_convention(*this, &LegConventions::end_of_month, end_of_month);
  }
  [[nodiscard]] MakeFixFloatCrossCurrencySwap with_business_day_convention(BusinessDayConvention convention) const {
    return with_convention(*this, &LegConventions::business_day_convention, convention);
  }
  [[nodiscard]] MakeFixFloatCrossCurrencySwap with_date_generation_rule(DateGenerationRule rule) const {
    return with_convention(*this, &LegConventions::date_generation_rule, rule);
  }

  // ValueNotSet, in this order: "Start date", "Maturity date", "Domestic notional",
  // "Foreign notional", "Fixed rate", "Rate definition", "Domestic currency", "Foreign
  // currency", "Foreign market index", "Identifier". InvalidValue "FixFloatCrossCurrencySwap
  // '{identifier}': maturity date {} must be after its start date {}", "Index is not rate
  // index", a floating index of another currency than the foreign one
  // (require_rate_index_of_currency: "floating_index SOFR is a USD rate, but foreign_currency
  // is EUR, ..."), "Fixed rate must be
  // finite, got {}", "Spread must be finite, got {}". The leg builder's errors pass through.
  FixFloatCrossCurrencySwap<T> build() const;

 private:
  FixFloatCrossCurrencySwapTerms terms_;
};

extern template class MakeFixFloatCrossCurrencySwap<double>;
extern template class MakeFixFloatCrossCurrencySwap<Dual>;

}  // namespace corvane
