#include "instruments/fixedincome/make_fixed_rate_bond.hpp"

#include <utility>

#include "instruments/builder_field.hpp"
#include "instruments/cashflows/make_leg.hpp"
#include "instruments/product_checks.hpp"

namespace corvane {

template <Scalar T>
MakeFixedRateBond<T> MakeFixedRateBond<T>::with_identifier(std::string v) const {
  return with_field(*this, &MakeFixedRateBond::identifier_, std::move(v));
}
template <Scalar T>
MakeFixedRateBond<T> MakeFixedRateBond<T>::with_rate(double v) const {
  return with_field(*this, &MakeFixedRateBond::rate_, v);
}
template <Scalar T>
MakeFixedRateBond<T> MakeFixedRateBond<T>::with_units(double v) const {
  return with_field(*this, &MakeFixedRateBond::units_, v);
}
template <Scalar T>
MakeFixedRateBond<T> MakeFixedRateBond<T>::with_notional(double v) const {
  return with_field(*this, &MakeFixedRateBond::notional_, v);
}
template <Scalar T>
MakeFixedRateBond<T> MakeFixedRateBond<T>::with_discount_index(MarketIndex v) const {
  return with_field(*this, &MakeFixedRateBond::discount_index_, std::move(v));
}
template <Scalar T>
MakeFixedRateBond<T> MakeFixedRateBond<T>::with_rate_definition(RateDefinition v) const {
  return with_field(*this, &MakeFixedRateBond::rate_definition_, v);
}
template <Scalar T>
MakeFixedRateBond<T> MakeFixedRateBond<T>::with_start_date(Date v) const {
  return with_field(*this, &MakeFixedRateBond::start_date_, v);
}
template <Scalar T>
MakeFixedRateBond<T> MakeFixedRateBond<T>::with_maturity_date(Date v) const {
  return with_field(*this, &MakeFixedRateBond::maturity_date_, v);
}
template <Scalar T>
MakeFixedRateBond<T> MakeFixedRateBond<T>::with_first_coupon_date(Date v) const {
  return with_field(*this, &MakeFixedRateBond::first_coupon_date_, v);
}
template <Scalar T>
MakeFixedRateBond<T> MakeFixedRateBond<T>::with_payment_frequency(Frequency v) const {
  return with_field(*this, &MakeFixedRateBond::payment_frequency_, v);
}
template <Scalar T>
MakeFixedRateBond<T> MakeFixedRateBond<T>::with_payment_structure(PaymentStructure v) const {
  return with_field(*this, &MakeFixedRateBond::payment_structure_, v);
}
template <Scalar T>
MakeFixedRateBond<T> MakeFixedRateBond<T>::with_currency(Currency v) const {
  return with_field(*this, &MakeFixedRateBond::currency_, v);
}
template <Scalar T>
MakeFixedRateBond<T> MakeFixedRateBond<T>::with_calendar(Calendar v) const {
  MakeFixedRateBond b = *this;
  b.conventions_.calendar = std::move(v);
  return b;
}
template <Scalar T>
MakeFixedRateBond<T> MakeFixedRateBond<T>::with_end_of_month(bool v) const {
  MakeFixedRateBond b = *this;
  b.conventions_.end_of_month = v;
  return b;
}
template <Scalar T>
MakeFixedRateBond<T> MakeFixedRateBond<T>::with_business_day_convention(BusinessDayConvention v) const {
  MakeFixedRateBond b = *this;
  b.conventions_.business_day_convention = v;
  return b;
}
template <Scalar T>
MakeFixedRateBond<T> MakeFixedRateBond<T>::with_date_generation_rule(DateGenerationRule v) const {
  MakeFixedRateBond b = *this;
  b.conventions_.date_generation_rule = v;
  return b;
}

template <Scalar T>
FixedRateBond<T> MakeFixedRateBond<T>::build() const {
  const double notional = required(notional_, "Notional");
  const Date start = required(start_date_, "Start date");
  const Date maturity = required(maturity_date_, "Maturity date");
  const double rate = required(rate_, "Rate");
  const RateDefinition& definition = required(rate_definition_, "Rate definition");
  const Currency currency = required(currency_, "Currency");
  const std::string& identifier = required(identifier_, "Identifier");
  require_finite(rate, "Rate");
  const double units = units_.value_or(100.0);
  require_finite_positive(units, "Units");

  MakeLeg<T> leg = conventions_.apply(MakeLeg<T>(AssetClass::FixedIncome)
                                          .with_leg_id(0)
                                          .with_notional(notional)
                                          .with_rate(InterestRate<T>(T(rate), definition))
                                          .with_discount_index(discount_index_)
                                          .with_start_date(start)
                                          .with_end_date(maturity)
                                          .with_payment_frequency(payment_frequency_.value_or(Frequency::Semiannual))
                                          .with_side(Side::LongReceive)
                                          .with_rate_type(RateType::Fixed)
                                          .with_payment_structure(payment_structure_.value_or(PaymentStructure::Bullet))
                                          .with_currency(currency));
  if (first_coupon_date_) leg = leg.with_first_coupon_date(*first_coupon_date_);
  return FixedRateBond<T>(leg.build(), identifier, discount_index_, units, currency);
}

template class MakeFixedRateBond<double>;
template class MakeFixedRateBond<Dual>;

}  // namespace corvane
