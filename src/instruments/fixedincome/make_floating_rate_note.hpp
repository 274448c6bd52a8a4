// MakeFloatingRateNote: the builder of a floating-rate note; every setting optional until
// build(), which makes the floating leg with the leg builder.
//
//   auto n = MakeFloatingRateNote<double>().with_identifier("FRN-3Y").with_notional(1e6)
//                .with_forward_index(MarketIndexKind::EURIBOR3m).with_start_date(start)
//                .with_maturity_date(end).with_currency(Currency::EUR).with_spread(0.0045).build();
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "instruments/builder_field.hpp"
#include "instruments/cashflows/payment_structure.hpp"
#include "instruments/fixedincome/floating_rate_note.hpp"
#include "instruments/fixedincome/floating_rate_note_terms.hpp"
#include "instruments/rates/leg_conventions.hpp"
#include "instruments/side.hpp"

namespace corvane {

template <Scalar T>
class MakeFloatingRateNote {
 public:
  MakeFloatingRateNote() = default;
  explicit MakeFloatingRateNote(FloatingRateNoteTerms terms) : terms_(std::move(terms)) {}
  const FloatingRateNoteTerms& terms() const { return terms_; }

  [[nodiscard]] MakeFloatingRateNote with_identifier(std::string identifier) const {
    return with_term(*this, &FloatingRateNoteTerms::identifier, std::move(identifier));
  }
  // 0 when unset.
  [[nodiscard]] MakeFloatingRateNote with_spread(double spread) const {
    return with_term(*this, &FloatingRateNoteTerms::spread, spread);
  }
  // 100 when unset.
  [[nodiscard]] MakeFloatingRateNote with_units(double units) const {
    return with_term(*this, &FloatingRateNoteTerms::units, units);
  }
  [[nodiscard]] MakeFloatingRateNote with_notional(double notional) const {
    return with_term(*this, &FloatingRateNoteTerms::notional, notional);
  }
  [[nodiscard]] MakeFloatingRateNote with_forward_index(MarketIndex index) const {
    return with_term(*this, &FloatingRateNoteTerms::forward_index, std::move(index));
  }
  [[nodiscard]] MakeFloatingRateNote with_discount_index(MarketIndex index) const {
    return with_term(*this, &FloatingRateNoteTerms::discount_index, std::move(index));
  }
  [[nodiscard]] MakeFloatingRateNote with_start_date(Date date) const {
    return with_term(*this, &FloatingRateNoteTerms::start_date, date);
  }
  [[nodiscard]] MakeFloatingRateNote with_maturity_date(Date date) const {
    return with_term(*this, &FloatingRateNoteTerms::maturity_date, date);
  }
  [[nodiscard]] MakeFloatingRateNote with_first_coupon_date(Date date) const {
    return with_term(*this, &FloatingRateNoteTerms::first_coupon_date, date);
  }
  // Quarterly when unset.
  [[nodiscard]] MakeFloatingRateNote with_payment_frequency(Frequency frequency) const {
    return with_term(*this, &FloatingRateNoteTerms::payment_frequency, frequency);
  }
  // LongReceive when unset.
  [[nodiscard]] MakeFloatingRateNote with_side(Side side) const {
    return with_term(*this, &FloatingRateNoteTerms::side, side);
  }
  // Bullet when unset.
  [[nodiscard]] MakeFloatingRateNote with_payment_structure(PaymentStructure structure) const {
    return with_term(*this, &FloatingRateNoteTerms::payment_structure, structure);
  }
  [[nodiscard]] MakeFloatingRateNote with_currency(Currency currency) const {
    return with_term(*this, &FloatingRateNoteTerms::currency, currency);
  }
  [[nodiscard]] MakeFloatingRateNote with_calendar(Calendar calendar) const {
    return with_convention(*this, &LegConventions::calendar, std::move(calendar));
  }
  [[nodiscard]] MakeFloatingRateNote with_end_of_month(bool end_of_month) const {
    return with_convention(*this, &LegConventions::end_of_month, end_of_month);
  }
  [[nodiscard]] MakeFloatingRateNote with_business_day_convention(BusinessDayConvention convention) const {
    return with_convention(*this, &LegConventions::business_day_convention, convention);
  }
  [[nodiscard]] MakeFloatingRateNote with_date_generation_rule(DateGenerationRule rule) const {
    return with_convention(*this, &LegConventions::date_generation_rule, rule);
  }

  // ValueNotSet, in this order: "Notional", "Start date", "Maturity date", "Currency",
  // "Forward index", "Identifier". InvalidValue "FloatingRateNote '{identifier}': maturity
  // date {} must be after its start date {}", "Index is not rate index", a forward index of
  // another currency (require_rate_index_of_currency), a discount index that is no curve of
  // the currency's flows (require_discount_index_of_currency), "Spread must be finite, got
  // {}", "Units must be finite and positive, got {}". The leg builder's errors pass through
  // (an EqualPayments structure, which needs a fixed rate, among them).
  FloatingRateNote<T> build() const;

 private:
  FloatingRateNoteTerms terms_;
};

extern template class MakeFloatingRateNote<double>;
extern template class MakeFloatingRateNote<Dual>;

}  // namespace corvane
