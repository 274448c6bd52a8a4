#include "instruments/fixedincome/make_fixed_rate_deposit.hpp"

#include <utility>

#include "instruments/builder_field.hpp"
#include "instruments/cashflows/make_leg.hpp"
#include "instruments/product_checks.hpp"

namespace corvane {

template <Scalar T>
MakeFixedRateDeposit<T> MakeFixedRateDeposit<T>::with_identifier(std::string v) const {
  return with_field(*this, &MakeFixedRateDeposit::identifier_, std::move(v));
}
template <Scalar T>
MakeFixedRateDeposit<T> MakeFixedRateDeposit<T>::with_rate(double v) const {
  return with_field(*this, &MakeFixedRateDeposit::rate_, v);
}
template <Scalar T>
MakeFixedRateDeposit<T> MakeFixedRateDeposit<T>::with_units(double v) const {
  return with_field(*this, &MakeFixedRateDeposit::units_, v);
}
template <Scalar T>
MakeFixedRateDeposit<T> MakeFixedRateDeposit<T>::with_notional(double v) const {
  return with_field(*this, &MakeFixedRateDeposit::notional_, v);
}
template <Scalar T>
MakeFixedRateDeposit<T> MakeFixedRateDeposit<T>::with_discount_index(MarketIndex v) const {
  return with_field(*this, &MakeFixedRateDeposit::discount_index_, std::move(v));
}
template <Scalar T>
MakeFixedRateDeposit<T> MakeFixedRateDeposit<T>::with_rate_definition(RateDefinition v) const {
  return with_field(*this, &MakeFixedRateDeposit::rate_definition_, v);
}
template <Scalar T>
MakeFixedRateDeposit<T> MakeFixedRateDeposit<T>::with_start_date(Date v) const {
  return with_field(*this, &MakeFixedRateDeposit::start_date_, v);
}
template <Scalar T>
MakeFixedRateDeposit<T> MakeFixedRateDeposit<T>::with_maturity_date(Date v) const {
  return with_field(*this, &MakeFixedRateDeposit::maturity_date_, v);
}
template <Scalar T>
MakeFixedRateDeposit<T> MakeFixedRateDeposit<T>::with_side(Side v) const {
  return with_field(*this, &MakeFixedRateDeposit::side_, v);
}
template <Scalar T>
MakeFixedRateDeposit<T> MakeFixedRateDeposit<T>::with_currency(Currency v) const {
  return with_field(*this, &MakeFixedRateDeposit::currency_, v);
}

template <Scalar T>
FixedRateDeposit<T> MakeFixedRateDeposit<T>::build() const {
  const double notional = required(notional_, "Notional");
  const Date start = required(start_date_, "Start date");
  const Date maturity = required(maturity_date_, "Maturity date");
  const double rate = required(rate_, "Rate");
  const RateDefinition& definition = required(rate_definition_, "Rate definition");
  const Currency currency = required(currency_, "Currency");
  const std::string& identifier = required(identifier_, "Identifier");
  require_finite(rate, "Rate");
  // Prices are read per this many units of notional; zero or NaN would turn every price
  // into a division by nothing.
  const double units = units_.value_or(100.0);
  require_finite_positive(units, "Units");

  Leg<T> leg = MakeLeg<T>(AssetClass::FixedIncome)
                   .with_leg_id(0)
                   .with_notional(notional)
                   .with_rate(InterestRate<T>(T(rate), definition))
                   .with_discount_index(discount_index_)
                   .with_start_date(start)
                   .with_end_date(maturity)
                   .with_payment_frequency(Frequency::Once)
                   .with_side(side_.value_or(Side::LongReceive))
                   .with_rate_type(RateType::Fixed)
                   .with_payment_structure(PaymentStructure::Bullet)
                   .with_currency(currency)
                   .build();
  return FixedRateDeposit<T>(std::move(leg), identifier, discount_index_, units, start, maturity, currency);
}

template class MakeFixedRateDeposit<double>;
template class MakeFixedRateDeposit<Dual>;

}  // namespace corvane
