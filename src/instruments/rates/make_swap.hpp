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
#include <utility>

#include "ad/scalar.hpp"
#include "instruments/builder_field.hpp"
#include "instruments/rates/leg_conventions.hpp"
#include "instruments/rates/swap.hpp"
#include "instruments/rates/swap_terms.hpp"
#include "instruments/side.hpp"
#include "rate_conventions/rate_definition.hpp"
#include "time/date.hpp"

namespace corvane {

template <Scalar T>
class MakeSwap {
 public:
  MakeSwap() = default;
  explicit MakeSwap(SwapTerms terms) : terms_(std::move(terms)) {}
  const SwapTerms& terms() const { return terms_; }

  [[nodiscard]] MakeSwap with_identifier(std::string identifier) const {
    return with_term(*this, &SwapTerms::identifier, std::move(identifier));
  }
  [[nodiscard]] MakeSwap with_notional(double notional) const {
    return with_term(*this, &SwapTerms::notional, notional);
  }
  [[nodiscard]] MakeSwap with_fixed_rate(double rate) const { return with_term(*this, &SwapTerms::fixed_rate, rate); }
  // Of the floating leg; 0 when unset.
  [[nodiscard]] MakeSwap with_spread(double spread) const { return with_term(*this, &SwapTerms::spread, spread); }
  [[nodiscard]] MakeSwap with_rate_definition(RateDefinition definition) const {
    return with_term(*this, &SwapTerms::rate_definition, definition);
  }
  [[nodiscard]] MakeSwap with_market_index(MarketIndex index) const {
    return with_term(*this, &SwapTerms::market_index, std::move(index));
  }
  [[nodiscard]] MakeSwap with_currency(Currency currency) const {
    return with_term(*this, &SwapTerms::currency, currency);
  }
  [[nodiscard]] MakeSwap with_start_date(Date date) const { return with_term(*this, &SwapTerms::start_date, date); }
  [[nodiscard]] MakeSwap with_maturity_date(Date date) const {
    return with_term(*this, &SwapTerms::maturity_date, date);
  }
  // Semiannual and Quarterly when unset.
  [[nodiscard]] MakeSwap with_fixed_leg_frequency(Frequency frequency) const {
    return with_term(*this, &SwapTerms::fixed_leg_frequency, frequency);
  }
  [[nodiscard]] MakeSwap with_floating_leg_frequency(Frequency frequency) const {
    return with_term(*this, &SwapTerms::floating_leg_frequency, frequency);
  }
  // The side of the fixed leg; unset, the fixed leg receives.
  [[nodiscard]] MakeSwap with_side(Side side) const { return with_term(*this, &SwapTerms::side, side); }
  [[nodiscard]] MakeSwap with_calendar(Calendar calendar) const {
    return with_convention(*this, &LegConventions::calendar, std::move(calendar));
  }
  [[nodiscard]] MakeSwap with_end_of_month(bool end_of_month) const {
    return with_convention(*this, &LegConventions::end_of_month, end_of_month);
  }
  [[nodiscard]] MakeSwap with_business_day_convention(BusinessDayConvention convention) const {
    return with_convention(*this, &LegConventions::business_day_convention, convention);
  }
  [[nodiscard]] MakeSwap with_date_generation_rule(DateGenerationRule rule) const {
    return with_convention(*this, &LegConventions::date_generation_rule, rule);
  }

  // ValueNotSet, in this order: "Notional", "Start date", "Maturity date", "Fixed rate",
  // "Rate definition", "Currency", "Market index", "Identifier". InvalidValue "Swap
  // '{identifier}': maturity date {} must be after its start date {}", "Index is not rate
  // index" for a market index without rate conventions, one of another currency
  // (require_rate_index_of_currency: "market_index SOFR is a USD rate, but currency is EUR,
  // ..."), "Fixed rate must be finite, got {}", "Spread must be finite, got {}". The leg
  // builder's errors (a non-finite notional) pass through. Over Dual
  // the fixed rate becomes a tape leaf while the thread records.
  Swap<T> build() const;

 private:
  SwapTerms terms_;
};

extern template class MakeSwap<double>;
extern template class MakeSwap<Dual>;

}  // namespace corvane
