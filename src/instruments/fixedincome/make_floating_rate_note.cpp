#include "instruments/fixedincome/make_floating_rate_note.hpp"

#include <utility>

#include "instruments/builder_field.hpp"
#include "instruments/cashflows/make_leg.hpp"
#include "instruments/product_checks.hpp"

namespace corvane {

template <Scalar T>
MakeFloatingRateNote<T> MakeFloatingRateNote<T>::with_identifier(std::string v) const {
  return with_field(*this, &MakeFloatingRateNote::identifier_, std::move(v));
}
template <Scalar T>
MakeFloatingRateNote<T> MakeFloatingRateNote<T>::with_spread(double v) const {
  return with_field(*this, &MakeFloatingRateNote::spread_, v);
}
template <Scalar T>
MakeFloatingRateNote<T> MakeFloatingRateNote<T>::with_units(double v) const {
  return with_field(*this, &MakeFloatingRateNote::units_, v);
}
template <Scalar T>
MakeFloatingRateNote<T> MakeFloatingRateNote<T>::with_notional(double v) const {
  return with_field(*this, &MakeFloatingRateNote::notional_, v);
}
template <Scalar T>
MakeFloatingRateNote<T> MakeFloatingRateNote<T>::with_forward_index(MarketIndex v) const {
  return with_field(*this, &MakeFloatingRateNote::forward_index_, std::move(v));
}
template <Scalar T>
MakeFloatingRateNote<T> MakeFloatingRateNote<T>::with_discount_index(MarketIndex v) const {
  return with_field(*this, &MakeFloatingRateNote::discount_index_, std::move(v));
}
template <Scalar T>
MakeFloatingRateNote<T> MakeFloatingRateNote<T>::with_start_date(Date v) const {
  return with_field(*this, &MakeFloatingRateNote::start_date_, v);
}
template <Scalar T>
MakeFloatingRateNote<T> MakeFloatingRateNote<T>::with_maturity_date(Date v) const {
  return with_field(*this, &MakeFloatingRateNote::maturity_date_, v);
}
template <Scalar T>
MakeFloatingRateNote<T> MakeFloatingRateNote<T>::with_first_coupon_date(Date v) const {
  return with_field(*this, &MakeFloatingRateNote::first_coupon_date_, v);
}
template <Scalar T>
MakeFloatingRateNote<T> MakeFloatingRateNote<T>::with_payment_frequency(Frequency v) const {
  return with_field(*this, &MakeFloatingRateNote::payment_frequency_, v);
}
template <Scalar T>
MakeFloatingRateNote<T> MakeFloatingRateNote<T>::with_side(Side v) const {
  return with_field(*this, &MakeFloatingRateNote::side_, v);
}
template <Scalar T>
MakeFloatingRateNote<T> MakeFloatingRateNote<T>::with_payment_structure(PaymentStructure v) const {
  return with_field(*this, &MakeFloatingRateNote::payment_structure_, v);
}
template <Scalar T>
MakeFloatingRateNote<T> MakeFloatingRateNote<T>::with_currency(Currency v) const {
  return with_field(*this, &MakeFloatingRateNote::currency_, v);
}
template <Scalar T>
MakeFloatingRateNote<T> MakeFloatingRateNote<T>::with_calendar(Calendar v) const {
  MakeFloatingRateNote b = *this;
  b.conventions_.calendar = std::move(v);
  return b;
}
template <Scalar T>
MakeFloatingRateNote<T> MakeFloatingRateNote<T>::with_end_of_month(bool v) const {
  MakeFloatingRateNote b = *this;
  b.conventions_.end_of_month = v;
  return b;
}
template <Scalar T>
MakeFloatingRateNote<T> MakeFloatingRateNote<T>::with_business_day_convention(BusinessDayConvention v) const {
  MakeFloatingRateNote b = *this;
  b.conventions_.business_day_convention = v;
  return b;
}
template <Scalar T>
MakeFloatingRateNote<T> MakeFloatingRateNote<T>::with_date_generation_rule(DateGenerationRule v) const {
  MakeFloatingRateNote b = *this;
  b.conventions_.date_generation_rule = v;
  return b;
}

template <Scalar T>
FloatingRateNote<T> MakeFloatingRateNote<T>::build() const {
  const double notional = required(notional_, "Notional");
  const Date start = required(start_date_, "Start date");
  const Date maturity = required(maturity_date_, "Maturity date");
  const Currency currency = required(currency_, "Currency");
  const MarketIndex& forward_index = required(forward_index_, "Forward index");
  const std::string& identifier = required(identifier_, "Identifier");
  const double spread = spread_.value_or(0.0);
  require_rate_index(forward_index);
  require_finite(spread, "Spread");
  const double units = units_.value_or(100.0);
  require_finite_positive(units, "Units");

  MakeLeg<T> leg = conventions_.apply(MakeLeg<T>(AssetClass::FixedIncome)
                                          .with_leg_id(0)
                                          .with_notional(notional)
                                          .with_spread(T(spread))
                                          .with_forward_index(forward_index)
                                          .with_discount_index(discount_index_)
                                          .with_start_date(start)
                                          .with_end_date(maturity)
                                          .with_payment_frequency(payment_frequency_.value_or(Frequency::Quarterly))
                                          .with_side(side_.value_or(Side::LongReceive))
                                          .with_rate_type(RateType::Floating)
                                          .with_payment_structure(payment_structure_.value_or(PaymentStructure::Bullet))
                                          .with_currency(currency));
  if (first_coupon_date_) leg = leg.with_first_coupon_date(*first_coupon_date_);
  return FloatingRateNote<T>(leg.build(), identifier, discount_index_, forward_index, units, currency);
}

template class MakeFloatingRateNote<double>;
template class MakeFloatingRateNote<Dual>;

}  // namespace corvane
