// MakeFloatingRateNote: the builder of a floating-rate note; every setting optional until
// build(), which makes the floating leg with the leg builder.
//
//   auto n = MakeFloatingRateNote<double>().with_identifier("FRN-3Y").with_notional(1e6)
//                .with_forward_index(MarketIndexKind::EURIBOR3m).with_start_date(start)
//                .with_maturity_date(end).with_currency(Currency::EUR).with_spread(0.0045).build();
#pragma once

#include <optional>
#include <string>

#include "instruments/side.hpp"
#include "instruments/cashflows/payment_structure.hpp"
#include "instruments/fixedincome/floating_rate_note.hpp"
#include "instruments/rates/leg_conventions.hpp"

namespace corvane {

template <Scalar T>
class MakeFloatingRateNote {
 public:
  [[nodiscard]] MakeFloatingRateNote with_identifier(std::string identifier) const;
  // 0 when unset.
  [[nodiscard]] MakeFloatingRateNote with_spread(double spread) const;
  // 100 when unset.
  [[nodiscard]] MakeFloatingRateNote with_units(double units) const;
  [[nodiscard]] MakeFloatingRateNote with_notional(double notional) const;
  [[nodiscard]] MakeFloatingRateNote with_forward_index(MarketIndex index) const;
  [[nodiscard]] MakeFloatingRateNote with_discount_index(MarketIndex index) const;
  [[nodiscard]] MakeFloatingRateNote with_start_date(Date date) const;
  [[nodiscard]] MakeFloatingRateNote with_maturity_date(Date date) const;
  [[nodiscard]] MakeFloatingRateNote with_first_coupon_date(Date date) const;
  // Quarterly when unset.
  [[nodiscard]] MakeFloatingRateNote with_payment_frequency(Frequency frequency) const;
  // LongReceive when unset.
  [[nodiscard]] MakeFloatingRateNote with_side(Side side) const;
  // Bullet when unset.
  [[nodiscard]] MakeFloatingRateNote with_payment_structure(PaymentStructure structure) const;
  [[nodiscard]] MakeFloatingRateNote with_currency(Currency currency) const;
  [[nodiscard]] MakeFloatingRateNote with_calendar(Calendar calendar) const;
  [[nodiscard]] MakeFloatingRateNote with_end_of_month(bool end_of_month) const;
  [[nodiscard]] MakeFloatingRateNote with_business_day_convention(BusinessDayConvention convention) const;
  [[nodiscard]] MakeFloatingRateNote with_date_generation_rule(DateGenerationRule rule) const;

  // ValueNotSet, in this order: "Notional", "Start date", "Maturity date", "Currency",
  // "Forward index", "Identifier". InvalidValue "Index is not rate index", "Spread must be finite, got {}", "Units
  // must be finite and positive, got {}". The leg builder's errors pass through (an
  // EqualPayments structure, which needs a fixed rate, among them).
  FloatingRateNote<T> build() const;

 private:
  std::optional<std::string> identifier_;
  std::optional<double> spread_;
  std::optional<double> units_;
  std::optional<double> notional_;
  std::optional<MarketIndex> forward_index_;
  std::optional<MarketIndex> discount_index_;
  std::optional<Date> start_date_;
  std::optional<Date> maturity_date_;
  std::optional<Date> first_coupon_date_;
  std::optional<Frequency> payment_frequency_;
  std::optional<Side> side_;
  std::optional<PaymentStructure> payment_structure_;
  std::optional<Currency> currency_;
  LegConventions conventions_;
};

extern template class MakeFloatingRateNote<double>;
extern template class MakeFloatingRateNote<Dual>;

}  // namespace corvane
