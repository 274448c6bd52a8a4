// MakeFixFloatCrossCurrencySwap: the builder of a fixed-against-floating cross-currency
// swap: a fixed domestic leg on the builder's side, a floating foreign leg on the other,
// both Bullet legs carrying their notional exchanges.
//
//   auto s = MakeFixFloatCrossCurrencySwap<double>().with_identifier("EURUSD-XCCY-5Y")
//                .with_domestic_notional(1e7).with_foreign_notional(1.09e7).with_fixed_rate(0.03)...build();
#pragma once

#include <optional>
#include <string>

#include "ad/scalar.hpp"
#include "instruments/side.hpp"
#include "instruments/rates/fix_float_cross_currency_swap.hpp"
#include "instruments/rates/leg_conventions.hpp"
#include "rates/conventions/rate_definition.hpp"
#include "time/date.hpp"

namespace corvane {

template <Scalar T>
class MakeFixFloatCrossCurrencySwap {
 public:
  [[nodiscard]] MakeFixFloatCrossCurrencySwap with_identifier(std::string identifier) const;
  [[nodiscard]] MakeFixFloatCrossCurrencySwap with_domestic_notional(double notional) const;
  [[nodiscard]] MakeFixFloatCrossCurrencySwap with_foreign_notional(double notional) const;
  [[nodiscard]] MakeFixFloatCrossCurrencySwap with_fixed_rate(double rate) const;
  // Of the foreign floating leg; 0 when unset.
  [[nodiscard]] MakeFixFloatCrossCurrencySwap with_spread(double spread) const;
  [[nodiscard]] MakeFixFloatCrossCurrencySwap with_rate_definition(RateDefinition definition) const;
  [[nodiscard]] MakeFixFloatCrossCurrencySwap with_floating_index(MarketIndex index) const;
  [[nodiscard]] MakeFixFloatCrossCurrencySwap with_domestic_currency(Currency currency) const;
  [[nodiscard]] MakeFixFloatCrossCurrencySwap with_foreign_currency(Currency currency) const;
  [[nodiscard]] MakeFixFloatCrossCurrencySwap with_start_date(Date date) const;
  [[nodiscard]] MakeFixFloatCrossCurrencySwap with_maturity_date(Date date) const;
  // Semiannual and Quarterly when unset.
  [[nodiscard]] MakeFixFloatCrossCurrencySwap with_domestic_leg_frequency(Frequency frequency) const;
  [[nodiscard]] MakeFixFloatCrossCurrencySwap with_foreign_leg_frequency(Frequency frequency) const;
  // The side of the domestic leg; unset, it receives.
  [[nodiscard]] MakeFixFloatCrossCurrencySwap with_side(Side side) const;
  [[nodiscard]] MakeFixFloatCrossCurrencySwap with_calendar(Calendar calendar) const;
  [[nodiscard]] MakeFixFloatCrossCurrencySwap with_end_of_month(bool end_of_month) const;
  [[nodiscard]] MakeFixFloatCrossCurrencySwap with_business_day_convention(BusinessDayConvention convention) const;
  [[nodiscard]] MakeFixFloatCrossCurrencySwap with_date_generation_rule(DateGenerationRule rule) const;

  // ValueNotSet, in this order: "Start date", "Maturity date", "Domestic notional",
  // "Foreign notional", "Fixed rate", "Rate definition", "Domestic currency", "Foreign
  // currency", "Foreign market index", "Identifier". InvalidValue "Index is not rate index", "Fixed rate must be
  // finite, got {}", "Spread must be finite, got {}". The leg builder's errors pass through.
  FixFloatCrossCurrencySwap<T> build() const;

 private:
  std::optional<std::string> identifier_;
  std::optional<double> domestic_notional_;
  std::optional<double> foreign_notional_;
  std::optional<double> fixed_rate_;
  std::optional<double> spread_;
  std::optional<RateDefinition> rate_definition_;
  std::optional<MarketIndex> floating_index_;
  std::optional<Currency> domestic_currency_;
  std::optional<Currency> foreign_currency_;
  std::optional<Date> start_date_;
  std::optional<Date> maturity_date_;
  std::optional<Frequency> domestic_leg_frequency_;
  std::optional<Frequency> foreign_leg_frequency_;
  std::optional<Side> side_;
  LegConventions conventions_;
};

extern template class MakeFixFloatCrossCurrencySwap<double>;
extern template class MakeFixFloatCrossCurrencySwap<Dual>;

}  // namespace corvane
