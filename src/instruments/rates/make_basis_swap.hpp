// MakeBasisSwap: the builder of a basis swap. A long position (or no side) pays the pay
// index and receives the receive index; a short one turns both legs, so it is worth minus
// the long one.
//
//   BasisSwap<double> s = MakeBasisSwap<double>().with_identifier("SOFR-TSOFR3M-5Y").with_notional(1e7)
//                             .with_start_date(start).with_maturity_date(maturity).with_currency(Currency::USD)
//                             .with_pay_market_index(MarketIndexKind::SOFR)
//                             .with_receive_market_index(MarketIndexKind::TermSOFR3m).build();
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "ad/scalar.hpp"
#include "instruments/builder_field.hpp"
#include "instruments/rates/basis_swap.hpp"
#include "instruments/rates/basis_swap_terms.hpp"
#include "instruments/rates/leg_conventions.hpp"
#include "instruments/side.hpp"
#include "time/date.hpp"

namespace corvane {

template <Scalar T>
class MakeBasisSwap {
 public:
  MakeBasisSwap() = default;
  explicit MakeBasisSwap(BasisSwapTerms terms) : terms_(std::move(terms)) {}
  const BasisSwapTerms& terms() const { return terms_; }

  [[nodiscard]] MakeBasisSwap with_identifier(std::string identifier) const {
    return with_term(*this, &BasisSwapTerms::identifier, std::move(identifier));
  }
  [[nodiscard]] MakeBasisSwap with_notional(double notional) const {
    return with_term(*this, &BasisSwapTerms::notional, notional);
  }
  [[nodiscard]] MakeBasisSwap with_pay_market_index(MarketIndex index) const {
    return with_term(*this, &BasisSwapTerms::pay_market_index, std::move(index));
  }
  [[nodiscard]] MakeBasisSwap with_receive_market_index(MarketIndex index) const {
    return with_term(*this, &BasisSwapTerms::receive_market_index, std::move(index));
  }
  // 0 when unset.
  [[nodiscard]] MakeBasisSwap with_pay_spread(double spread) const {
    return with_term(*this, &BasisSwapTerms::pay_spread, spread);
  }
  [[nodiscard]] MakeBasisSwap with_receive_spread(double spread) const {
    return with_term(*this, &BasisSwapTerms::receive_spread, spread);
  }
  [[nodiscard]] MakeBasisSwap with_currency(Currency currency) const {
    return with_term(*this, &BasisSwapTerms::currency, currency);
  }
  [[nodiscard]] MakeBasisSwap with_start_date(Date date) const {
    return with_term(*this, &BasisSwapTerms::start_date, date);
  }
  [[nodiscard]] MakeBasisSwap with_maturity_date(Date date) const {
    return with_term(*this, &BasisSwapTerms::maturity_date, date);
  }
  // Quarterly when unset.
  [[nodiscard]] MakeBasisSwap with_pay_leg_frequency(Frequency frequency) const {
    return with_term(*this, &BasisSwapTerms::pay_leg_frequency, frequency);
  }
  [[nodiscard]] MakeBasisSwap with_receive_leg_frequency(Frequency frequency) const {
    return with_term(*this, &BasisSwapTerms::receive_leg_frequency, frequency);
  }
  // PayShort turns both legs; the leg ids stay with their indices.
  [[nodiscard]] MakeBasisSwap with_side(Side side) const { return with_term(*this, &BasisSwapTerms::side, side); }
  [[nodiscard]] MakeBasisSwap with_calendar(Calendar calendar) const {
    return with_convention(*this, &LegConventions::calendar, std::move(calendar));
  }
  [[nodiscard]] MakeBasisSwap with_end_of_month(bool end_of_month) const {
    return with_convention(*this, &LegConventions::end_of_month, end_of_month);
  }
  [[nodiscard]] MakeBasisSwap with_business_day_convention(BusinessDayConvention convention) const {
    return with_convention(*this, &LegConventions::business_day_convention, convention);
  }
  [[nodiscard]] MakeBasisSwap with_date_generation_rule(DateGenerationRule rule) const {
    return with_convention(*this, &LegConventions::date_generation_rule, rule);
  }

  // ValueNotSet, in this order: "Notional", "Start date", "Maturity date", "Currency",
  // "Pay market index", "Receive market index", "Identifier". InvalidValue "BasisSwap
  // '{identifier}': maturity date {} must be after its start date {}", "Index is not rate
  // index" for either index without rate conventions, either of another currency
  // (require_rate_index_of_currency: "pay_market_index SOFR is a USD rate, but currency is EUR,
  // ..."), "Pay spread
  // must be finite, got {}", "Receive spread must be finite, got {}". The leg builder's
  // errors pass through.
  BasisSwap<T> build() const;

 private:
  BasisSwapTerms terms_;
};

extern template class MakeBasisSwap<double>;
extern template class MakeBasisSwap<Dual>;

}  // namespace corvane
