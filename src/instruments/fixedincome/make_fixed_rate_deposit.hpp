// MakeFixedRateDeposit: the builder of a fixed-rate deposit; every setting optional until
// build(), which makes the one-period fixed leg with the leg builder.
//
//   auto d = MakeFixedRateDeposit<double>().with_identifier("USD-3M").with_notional(1.0).with_rate(0.053)
//                .with_rate_definition(def).with_start_date(start).with_maturity_date(end)
//                .with_currency(Currency::USD).build();
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "instruments/builder_field.hpp"
#include "instruments/fixedincome/fixed_rate_deposit.hpp"
#include "instruments/fixedincome/fixed_rate_deposit_terms.hpp"
#include "instruments/side.hpp"
#include "rate_conventions/rate_definition.hpp"

namespace corvane {

template <Scalar T>
class MakeFixedRateDeposit {
 public:
  MakeFixedRateDeposit() = default;
  explicit MakeFixedRateDeposit(FixedRateDepositTerms terms) : terms_(std::move(terms)) {}
  const FixedRateDepositTerms& terms() const { return terms_; }

  [[nodiscard]] MakeFixedRateDeposit with_identifier(std::string identifier) const {
    return with_term(*this, &FixedRateDepositTerms::identifier, std::move(identifier));
  }
  [[nodiscard]] MakeFixedRateDeposit with_rate(double rate) const {
    return with_term(*this, &FixedRateDepositTerms::rate, rate);
  }
  // 100 when unset.
  [[nodiscard]] MakeFixedRateDeposit with_units(double units) const {
    return with_term(*this, &FixedRateDepositTerms::units, units);
  }
  [[nodiscard]] MakeFixedRateDeposit with_notional(double notional) const {
    return with_term(*this, &FixedRateDepositTerms::notional, notional);
  }
  [[nodiscard]] MakeFixedRateDeposit with_discount_index(MarketIndex index) const {
    return with_term(*this, &FixedRateDepositTerms::discount_index, std::move(index));
  }
  [[nodiscard]] MakeFixedRateDeposit with_rate_definition(RateDefinition definition) const {
    return with_term(*this, &FixedRateDepositTerms::rate_definition, definition);
  }
  [[nodiscard]] MakeFixedRateDeposit with_start_date(Date date) const {
    return with_term(*this, &FixedRateDepositTerms::start_date, date);
  }
  [[nodiscard]] MakeFixedRateDeposit with_maturity_date(Date date) const {
    return with_term(*this, &FixedRateDepositTerms::maturity_date, date);
  }
  // LongReceive when unset.
  [[nodiscard]] MakeFixedRateDeposit with_side(Side side) const {
    return with_term(*this, &FixedRateDepositTerms::side, side);
  }
  [[nodiscard]] MakeFixedRateDeposit with_currency(Currency currency) const {
    return with_term(*this, &FixedRateDepositTerms::currency, currency);
  }

  // ValueNotSet, in this order: "Notional", "Start date", "Maturity date", "Rate", "Rate
  // definition", "Currency", "Identifier". InvalidValue "FixedRateDeposit '{identifier}':
  // maturity date {} must be after its start date {}", "Rate must be finite, got {}",
  // a discount index that is no curve of the currency's flows (require_discount_index_of_currency:
  // "discount_index SOFR is a USD rate, but currency is EUR, ..."), "Units must be finite and
  // positive, got {}". The leg builder's errors pass through.
  FixedRateDeposit<T> build() const;

 private:
  FixedRateDepositTerms terms_;
};

extern template class MakeFixedRateDeposit<double>;
extern template class MakeFixedRateDeposit<Dual>;

}  // namespace corvane
