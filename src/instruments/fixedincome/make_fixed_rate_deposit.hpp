// MakeFixedRateDeposit: the builder of a fixed-rate deposit; every setting optional until
// build(), which makes the one-period fixed leg with the leg builder.
//
//   auto d = MakeFixedRateDeposit<double>().with_identifier("USD-3M").with_notional(1.0).with_rate(0.053)
//                .with_rate_definition(def).with_start_date(start).with_maturity_date(end)
//                .with_currency(Currency::USD).build();
#pragma once

#include <optional>
#include <string>

#include "instruments/side.hpp"
#include "instruments/fixedincome/fixed_rate_deposit.hpp"
#include "rates/conventions/rate_definition.hpp"

namespace corvane {

template <Scalar T>
class MakeFixedRateDeposit {
 public:
  [[nodiscard]] MakeFixedRateDeposit with_identifier(std::string identifier) const;
  [[nodiscard]] MakeFixedRateDeposit with_rate(double rate) const;
  // 100 when unset.
  [[nodiscard]] MakeFixedRateDeposit with_units(double units) const;
  [[nodiscard]] MakeFixedRateDeposit with_notional(double notional) const;
  [[nodiscard]] MakeFixedRateDeposit with_discount_index(MarketIndex index) const;
  [[nodiscard]] MakeFixedRateDeposit with_rate_definition(RateDefinition definition) const;
  [[nodiscard]] MakeFixedRateDeposit with_start_date(Date date) const;
  [[nodiscard]] MakeFixedRateDeposit with_maturity_date(Date date) const;
  // LongReceive when unset.
  [[nodiscard]] MakeFixedRateDeposit with_side(Side side) const;
  [[nodiscard]] MakeFixedRateDeposit with_currency(Currency currency) const;

  // ValueNotSet, in this order: "Notional", "Start date", "Maturity date", "Rate", "Rate
  // definition", "Currency", "Identifier". InvalidValue "Rate must be finite, got {}",
  // "Units must be finite and positive, got {}". The leg builder's errors pass through.
  FixedRateDeposit<T> build() const;

 private:
  std::optional<std::string> identifier_;
  std::optional<double> rate_;
  std::optional<double> units_;
  std::optional<double> notional_;
  std::optional<MarketIndex> discount_index_;
  std::optional<RateDefinition> rate_definition_;
  std::optional<Date> start_date_;
  std::optional<Date> maturity_date_;
  std::optional<Side> side_;
  std::optional<Currency> currency_;
};

extern template class MakeFixedRateDeposit<double>;
extern template class MakeFixedRateDeposit<Dual>;

}  // namespace corvane
