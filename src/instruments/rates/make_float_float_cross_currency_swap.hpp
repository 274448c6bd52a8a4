// MakeFloatFloatCrossCurrencySwap: the builder of a floating-against-floating
// cross-currency swap: a domestic floating leg on the builder's side and a foreign floating
// leg on the other, each with its own spread, both Bullet legs carrying their notional
// exchanges.
//
//   auto s = MakeFloatFloatCrossCurrencySwap<double>().with_domestic_market_index(MarketIndexKind::ESTR)
//                .with_foreign_market_index(MarketIndexKind::SOFR).with_domestic_spread(-0.0015)...build();
#pragma once

#include <optional>
#include <string>

#include "ad/scalar.hpp"
#include "instruments/side.hpp"
#include "instruments/rates/float_float_cross_currency_swap.hpp"
#include "instruments/rates/leg_conventions.hpp"
#include "time/date.hpp"

namespace corvane {

template <Scalar T>
class MakeFloatFloatCrossCurrencySwap {
 public:
  [[nodiscard]] MakeFloatFloatCrossCurrencySwap with_identifier(std::string identifier) const;
  [[nodiscard]] MakeFloatFloatCrossCurrencySwap with_domestic_notional(double notional) const;
  [[nodiscard]] MakeFloatFloatCrossCurrencySwap with_foreign_notional(double notional) const;
  // 0 when unset.
  [[nodiscard]] MakeFloatFloatCrossCurrencySwap with_domestic_spread(double spread) const;
  [[nodiscard]] MakeFloatFloatCrossCurrencySwap with_foreign_spread(double spread) const;
  [[nodiscard]] MakeFloatFloatCrossCurrencySwap with_domestic_market_index(MarketIndex index) const;
  [[nodiscard]] MakeFloatFloatCrossCurrencySwap with_foreign_market_index(MarketIndex index) const;
  [[nodiscard]] MakeFloatFloatCrossCurrencySwap with_domestic_currency(Currency currency) const;
  [[nodiscard]] MakeFloatFloatCrossCurrencySwap with_foreign_currency(Currency currency) const;
  [[nodiscard]] MakeFloatFloatCrossCurrencySwap with_start_date(Date date) const;
  [[nodiscard]] MakeFloatFloatCrossCurrencySwap with_maturity_date(Date date) const;
  // Quarterly when unset.
  [[nodiscard]] MakeFloatFloatCrossCurrencySwap with_domestic_leg_frequency(Frequency frequency) const;
  [[nodiscard]] MakeFloatFloatCrossCurrencySwap with_foreign_leg_frequency(Frequency frequency) const;
  // The side of the domestic leg; unset, it receives.
  [[nodiscard]] MakeFloatFloatCrossCurrencySwap with_side(Side side) const;
  [[nodiscard]] MakeFloatFloatCrossCurrencySwap with_calendar(Calendar calendar) const;
  [[nodiscard]] MakeFloatFloatCrossCurrencySwap with_end_of_month(bool end_of_month) const;
  [[nodiscard]] MakeFloatFloatCrossCurrencySwap with_business_day_convention(BusinessDayConvention convention) const;
  [[nodiscard]] MakeFloatFloatCrossCurrencySwap with_date_generation_rule(DateGenerationRule rule) const;

  // ValueNotSet, in this order: "Start date", "Maturity date", "Domestic notional",
  // "Foreign notional", "Domestic currency", "Foreign currency", "Domestic market index",
  // "Foreign market index", "Identifier". InvalidValue "Index is not rate index", "Domestic spread must be finite,
  // got {}", "Foreign spread must be finite, got {}". The leg builder's errors pass through.
  FloatFloatCrossCurrencySwap<T> build() const;

 private:
  std::optional<std::string> identifier_;
  std::optional<double> domestic_notional_;
  std::optional<double> foreign_notional_;
  std::optional<double> domestic_spread_;
  std::optional<double> foreign_spread_;
  std::optional<MarketIndex> domestic_market_index_;
  std::optional<MarketIndex> foreign_market_index_;
  std::optional<Currency> domestic_currency_;
  std::optional<Currency> foreign_currency_;
  std::optional<Date> start_date_;
  std::optional<Date> maturity_date_;
  std::optional<Frequency> domestic_leg_frequency_;
  std::optional<Frequency> foreign_leg_frequency_;
  std::optional<Side> side_;
  LegConventions conventions_;
};

extern template class MakeFloatFloatCrossCurrencySwap<double>;
extern template class MakeFloatFloatCrossCurrencySwap<Dual>;

}  // namespace corvane
