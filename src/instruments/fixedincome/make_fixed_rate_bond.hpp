// MakeFixedRateBond: the builder of a fixed-rate bond; every setting optional until
// build(), which makes the bond's fixed leg with the leg builder. A bond has no side: its
// leg always receives. Every flow is paid on a business day by the bond's calendar and
// business-day convention; the last coupon accrues to the maturity date as given.
//
//   auto b = MakeFixedRateBond<double>().with_identifier("UST-5Y").with_notional(100.0).with_rate(0.0425)
//                .with_rate_definition(def).with_start_date(start).with_maturity_date(end)
//                .with_currency(Currency::USD).build();
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "instruments/builder_field.hpp"
#include "instruments/cashflows/payment_structure.hpp"
#include "instruments/fixedincome/fixed_rate_bond.hpp"
#include "instruments/fixedincome/fixed_rate_bond_terms.hpp"
#include "instruments/rates/leg_conventions.hpp"

namespace corvane {

template <Scalar T>
class MakeFixedRateBond {
 public:
  MakeFixedRateBond() = default;
  explicit MakeFixedRateBond(FixedRateBondTerms terms) : terms_(std::move(terms)) {}
  const FixedRateBondTerms& terms() const { return terms_; }

  [[nodiscard]] MakeFixedRateBond with_identifier(std::string identifier) const {
    return with_term(*this, &FixedRateBondTerms::identifier, std::move(identifier));
  }
  [[nodiscard]] MakeFixedRateBond with_rate(double rate) const {
    return with_term(*this, &FixedRateBondTerms::rate, rate);
  }
  // 100 when unset.
  [[nodiscard]] MakeFixedRateBond with_units(double units) const {
    return with_term(*this, &FixedRateBondTerms::units, units);
  }
  [[nodiscard]] MakeFixedRateBond with_notional(double notional) const {
    return with_term(*this, &FixedRateBondTerms::notional, notional);
  }
  [[nodiscard]] MakeFixedRateBond with_discount_index(MarketIndex index) const {
    return with_term(*this, &FixedRateBondTerms::discount_index, std::move(index));
  }
  [[nodiscard]] MakeFixedRateBond with_rate_definition(RateDefinition definition) const {
    return with_term(*this, &FixedRateBondTerms::rate_definition, definition);
  }
  [[nodiscard]] MakeFixedRateBond with_start_date(Date date) const {
    return with_term(*this, &FixedRateBondTerms::start_date, date);
  }
  [[nodiscard]] MakeFixedRateBond with_maturity_date(Date date) const {
    return with_term(*this, &FixedRateBondTerms::maturity_date, date);
  }
  [[nodiscard]] MakeFixedRateBond with_first_coupon_date(Date date) const {
    return with_term(*this, &FixedRateBondTerms::first_coupon_date, date);
  }
  // Semiannual when unset.
  [[nodiscard]] MakeFixedRateBond with_payment_frequency(Frequency frequency) const {
    return with_term(*this, &FixedRateBondTerms::payment_frequency, frequency);
  }
  // Bullet when unset.
  [[nodiscard]] MakeFixedRateBond with_payment_structure(PaymentStructure structure) const {
    return with_term(*this, &FixedRateBondTerms::payment_structure, structure);
  }
  [[nodiscard]] MakeFixedRateBond with_currency(Currency currency) const {
    return with_term(*this, &FixedRateBondTerms::currency, currency);
  }
  [[nodiscard]] MakeFixedRateBond with_calendar(Calendar calendar) const {
    return with_convention(*this, &LegConventions::calendar, std::move(calendar));
  }
  [[nodiscard]] MakeFixedRateBond with_end_of_month(bool end_of_month) const {
    return with_convention(*this, &LegConventions::end_of_month, end_of_month);
  }
  [[nodiscard]] MakeFixedRateBond with_business_day_convention(BusinessDayConvention convention) const {
    return with_convention(*this, &LegConventions::business_day_convention, convention);
  }
  [[nodiscard]] MakeFixedRateBond with_date_generation_rule(DateGenerationRule rule) const {
    return with_convention(*this, &LegConventions::date_generation_rule, rule);
  }

  // ValueNotSet, in this order: "Notional", "Start date", "Maturity date", "Rate", "Rate
  // definition", "Currency", "Identifier". InvalidValue "FixedRateBond '{identifier}':
  // maturity date {} must be after its start date {}", "Rate must be finite, got {}",
  // a discount index that is no curve of the currency's flows (require_discount_index_of_currency:
  // "discount_index SOFR is a USD rate, but currency is EUR, ..."), "Units must be finite and
  // positive, got {}". The leg builder's errors pass through.
  FixedRateBond<T> build() const;

 private:
  FixedRateBondTerms terms_;
};

extern template class MakeFixedRateBond<double>;
extern template class MakeFixedRateBond<Dual>;

}  // namespace corvane
