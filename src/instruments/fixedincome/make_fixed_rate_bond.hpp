// MakeFixedRateBond: the builder of a fixed-rate bond; every setting optional until
// build(), which makes the bond's fixed leg with the leg builder. A bond has no side: its
// leg always receives.
//
//   auto b = MakeFixedRateBond<double>().with_identifier("UST-5Y").with_notional(100.0).with_rate(0.0425)
//                .with_rate_definition(def).with_start_date(start).with_maturity_date(end)
//                .with_currency(Currency::USD).build();
#pragma once

#include <optional>
#include <string>

#include "instruments/cashflows/payment_structure.hpp"
#include "instruments/fixedincome/fixed_rate_bond.hpp"
#include "instruments/rates/leg_conventions.hpp"

namespace corvane {

template <Scalar T>
class MakeFixedRateBond {
 public:
  [[nodiscard]] MakeFixedRateBond with_identifier(std::string identifier) const;
  [[nodiscard]] MakeFixedRateBond with_rate(double rate) const;
  // 100 when unset.
  [[nodiscard]] MakeFixedRateBond with_units(double units) const;
  [[nodiscard]] MakeFixedRateBond with_notional(double notional) const;
  [[nodiscard]] MakeFixedRateBond with_discount_index(MarketIndex index) const;
  [[nodiscard]] MakeFixedRateBond with_rate_definition(RateDefinition definition) const;
  [[nodiscard]] MakeFixedRateBond with_start_date(Date date) const;
  [[nodiscard]] MakeFixedRateBond with_maturity_date(Date date) const;
  [[nodiscard]] MakeFixedRateBond with_first_coupon_date(Date date) const;
  // Semiannual when unset.
  [[nodiscard]] MakeFixedRateBond with_payment_frequency(Frequency frequency) const;
  // Bullet when unset.
  [[nodiscard]] MakeFixedRateBond with_payment_structure(PaymentStructure structure) const;
  [[nodiscard]] MakeFixedRateBond with_currency(Currency currency) const;
  [[nodiscard]] MakeFixedRateBond with_calendar(Calendar calendar) const;
  [[nodiscard]] MakeFixedRateBond with_end_of_month(bool end_of_month) const;
  [[nodiscard]] MakeFixedRateBond with_business_day_convention(BusinessDayConvention convention) const;
  [[nodiscard]] MakeFixedRateBond with_date_generation_rule(DateGenerationRule rule) const;

  // ValueNotSet, in this order: "Notional", "Start date", "Maturity date", "Rate", "Rate
  // definition", "Currency", "Identifier". InvalidValue "Rate must be finite, got {}",
  // "Units must be finite and positive, got {}". The leg builder's errors pass through.
  FixedRateBond<T> build() const;

 private:
  std::optional<std::string> identifier_;
  std::optional<double> rate_;
  std::optional<double> units_;
  std::optional<double> notional_;
  std::optional<MarketIndex> discount_index_;
  std::optional<RateDefinition> rate_definition_;
  std::optional<Date> start_date_;
  std::optional<Date> maturity_date_;
  std::optional<Date> first_coupon_date_;
  std::optional<Frequency> payment_frequency_;
  std::optional<PaymentStructure> payment_structure_;
  std::optional<Currency> currency_;
  LegConventions conventions_;
};

extern template class MakeFixedRateBond<double>;
extern template class MakeFixedRateBond<Dual>;

}  // namespace corvane
