// MakeSwap: the builder of a fixed-against-floating swap. Every setting is optional until
// build(), which makes both legs with the leg builder: Bullet legs with their principal
// flows, the fixed leg on the builder's side and the floating leg on the other.
//
//   Swap<double> s = MakeSwap<double>().with_identifier("USD-5Y").with_notional(1e7)
//                        .with_start_date(Date(2024, 1, 17)).with_maturity_date(Date(2029, 1, 17))
//                        .with_fixed_rate(0.04).with_rate_definition(def).with_currency(Currency::USD)
//                        .with_market_index(MarketIndexKind::SOFR).build();
#pragma once

#include <optional>
#include <string>

#include "ad/scalar.hpp"
#include "instruments/side.hpp"
#include "instruments/rates/leg_conventions.hpp"
#include "instruments/rates/swap.hpp"
#include "rates/conventions/rate_definition.hpp"
#include "time/date.hpp"

namespace corvane {

template <Scalar T>
class MakeSwap {
 public:
  [[nodiscard]] MakeSwap with_identifier(std::string identifier) const;
  [[nodiscard]] MakeSwap with_notional(double notional) const;
  [[nodiscard]] MakeSwap with_fixed_rate(double rate) const;
  // Of the floating leg; 0 when unset.
  [[nodiscard]] MakeSwap with_spread(double spread) const;
  [[nodiscard]] MakeSwap with_rate_definition(RateDefinition definition) const;
  [[nodiscard]] MakeSwap with_market_index(MarketIndex index) const;
  [[nodiscard]] MakeSwap with_currency(Currency currency) const;
  [[nodiscard]] MakeSwap with_start_date(Date date) const;
  [[nodiscard]] MakeSwap with_maturity_date(Date date) const;
  // Semiannual and Quarterly when unset.
  [[nodiscard]] MakeSwap with_fixed_leg_frequency(Frequency frequency) const;
  [[nodiscard]] MakeSwap with_floating_leg_frequency(Frequency frequency) const;
  // The side of the fixed leg; unset, the fixed leg receives.
  [[nodiscard]] MakeSwap with_side(Side side) const;
  [[nodiscard]] MakeSwap with_calendar(Calendar calendar) const;
  [[nodiscard]] MakeSwap with_end_of_month(bool end_of_month) const;
  [[nodiscard]] MakeSwap with_business_day_convention(BusinessDayConvention convention) const;
  [[nodiscard]] MakeSwap with_date_generation_rule(DateGenerationRule rule) const;

  // ValueNotSet, in this order: "Notional", "Start date", "Maturity date", "Fixed rate",
  // "Rate definition", "Currency", "Market index", "Identifier". InvalidValue "Index is
  // not rate index" for a market index without rate conventions, "Fixed
  // rate must be finite, got {}", "Spread must be finite, got {}". The leg builder's
  // errors (a maturity before the start, a non-finite notional) pass through. Over Dual
  // the fixed rate becomes a tape leaf while the thread records.
  Swap<T> build() const;

 private:
  std::optional<std::string> identifier_;
  std::optional<double> notional_;
  std::optional<double> fixed_rate_;
  std::optional<double> spread_;
  std::optional<RateDefinition> rate_definition_;
  std::optional<MarketIndex> market_index_;
  std::optional<Currency> currency_;
  std::optional<Date> start_date_;
  std::optional<Date> maturity_date_;
  std::optional<Frequency> fixed_leg_frequency_;
  std::optional<Frequency> floating_leg_frequency_;
  std::optional<Side> side_;
  LegConventions conventions_;
};

extern template class MakeSwap<double>;
extern template class MakeSwap<Dual>;

}  // namespace corvane
