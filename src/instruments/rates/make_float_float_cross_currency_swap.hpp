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
#include <utility>

#include "ad/scalar.hpp"
#include "instruments/builder_field.hpp"
#include "instruments/rates/float_float_cross_currency_swap.hpp"
#include "instruments/rates/float_float_cross_currency_swap_terms.hpp"
#include "instruments/rates/leg_conventions.hpp"
#include "instruments/side.hpp"
#include "time/date.hpp"

namespace corvane {

template <Scalar T>
class MakeFloatFloatCrossCurrencySwap {
 public:
  MakeFloatFloatCrossCurrencySwap() = default;
  explicit MakeFloatFloatCrossCurrencySwap(FloatFloatCrossCurrencySwapTerms terms) : terms_(std::move(terms)) {}
  const FloatFloatCrossCurrencySwapTerms& terms() const { return terms_; }

  [[nodiscard]] MakeFloatFloatCrossCurrencySwap with_identifier(std::string identifier) const {
    return with_term(*this, &FloatFloatCrossCurrencySwapTerms::identifier, std::move(identifier));
  }
  [[nodiscard]] MakeFloatFloatCrossCurrencySwap with_domestic_notional(double notional) const {
    return with_term(*this, &FloatFloatCrossCurrencySwapTerms::domestic_notional, notional);
  }
  [[nodiscard]] MakeFloatFloatCrossCurrencySwap with_foreign_notional(double notional) const {
    return with_term(*this, &FloatFloatCrossCurrencySwapTerms::foreign_notional, notional);
  }
  // 0 when unset.
  [[nodiscard]] MakeFloatFloatCrossCurrencySwap with_domestic_spread(double spread) const {
    return with_term(*this, &FloatFloatCrossCurrencySwapTerms::domestic_spread, spread);
  }
  [[nodiscard]] MakeFloatFloatCrossCurrencySwap with_foreign_spread(double spread) const {
    return with_term(*this, &FloatFloatCrossCurrencySwapTerms::foreign_spread, spread);
  }
  [[nodiscard]] MakeFloatFloatCrossCurrencySwap with_domestic_market_index(MarketIndex index) const {
    return with_term(*this, &FloatFloatCrossCurrencySwapTerms::domestic_market_index, std::move(index));
  }
  [[nodiscard]] MakeFloatFloatCrossCurrencySwap with_foreign_market_index(MarketIndex index) const {
    return with_term(*this, &FloatFloatCrossCurrencySwapTerms::foreign_market_index, std::move(index));
  }
  [[nodiscard]] MakeFloatFloatCrossCurrencySwap with_domestic_currency(Currency currency) const {
    return with_term(*this, &FloatFloatCrossCurrencySwapTerms::domestic_currency, currency);
  }
  [[nodiscard]] MakeFloatFloatCrossCurrencySwap with_foreign_currency(Currency currency) const {
    return with_term(*this, &FloatFloatCrossCurrencySwapTerms::foreign_currency, currency);
  }
  [[nodiscard]] MakeFloatFloatCrossCurrencySwap with_start_date(Date date) const {
    return with_term(*this, &FloatFloatCrossCurrencySwapTerms::start_date, date);
  }
  [[nodiscard]] MakeFloatFloatCrossCurrencySwap with_maturity_date(Date date) const {
    return with_term(*this, &FloatFloatCrossCurrencySwapTerms::maturity_date, date);
  }
  // Quarterly when unset.
  [[nodiscard]] MakeFloatFloatCrossCurrencySwap with_domestic_leg_frequency(Frequency frequency) const {
    return with_term(*this, &FloatFloatCrossCurrencySwapTerms::domestic_leg_frequency, frequency);
  }
  [[nodiscard]] MakeFloatFloatCrossCurrencySwap with_foreign_leg_frequency(Frequency frequency) const {
    return with_term(*this, &FloatFloatCrossCurrencySwapTerms::foreign_leg_frequency, frequency);
  }
  // The side of the domestic leg; unset, it receives.
  [[nodiscard]] MakeFloatFloatCrossCurrencySwap with_side(Side side) const {
    return with_term(*this, &FloatFloatCrossCurrencySwapTerms::side, side);
  }
  [[nodiscard]] MakeFloatFloatCrossCurrencySwap with_calendar(Calendar calendar) const {
    return with_convention(*this, &LegConventions::calendar, std::move(calendar));
  }
  [[nodiscard]] MakeFloatFloatCrossCurrencySwap with_end_of_month(bool end_of_month) const {
    return with_convention(*this, &LegConventions::end_of_month, end_of_month);
  }
  [[nodiscard]] MakeFloatFloatCrossCurrencySwap with_business_day_convention(BusinessDayConvention convention) const {
    return with_convention(*this, &LegConventions::business_day_convention, convention);
  }
  [[nodiscard]] MakeFloatFloatCrossCurrencySwap with_date_generation_rule(DateGenerationRule rule) const {
    return with_convention(*this, &LegConventions::date_generation_rule, rule);
  }

  // ValueNotSet, in this order: "Start date", "Maturity date", "Domestic notional",
  // "Foreign notional", "Domestic currency", "Foreign currency", "Domestic market index",
  // "Foreign market index", "Identifier". InvalidValue "CrossCurrencySwap '{identifier}':
  // maturity date {} must be after its start date {}" (the Python class's name), "Index is
  // not rate index", an index of another currency than its leg's
  // (require_rate_index_of_currency: "foreign_market_index SOFR is a USD rate, but
  // foreign_currency is EUR, ..."), "Domestic spread must be finite, got {}", "Foreign spread
  // must be finite, got {}". The leg builder's errors pass through.
  FloatFloatCrossCurrencySwap<T> build() const;

 private:
  FloatFloatCrossCurrencySwapTerms terms_;
};

extern template class MakeFloatFloatCrossCurrencySwap<double>;
extern template class MakeFloatFloatCrossCurrencySwap<Dual>;

}  // namespace corvane
