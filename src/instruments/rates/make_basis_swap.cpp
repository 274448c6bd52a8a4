#include "instruments/rates/make_basis_swap.hpp"

#include <utility>

#include "instruments/builder_field.hpp"
#include "instruments/product_checks.hpp"

namespace corvane {

template <Scalar T>
MakeBasisSwap<T> MakeBasisSwap<T>::with_identifier(std::string v) const {
  return with_field(*this, &MakeBasisSwap::identifier_, std::move(v));
}
template <Scalar T>
MakeBasisSwap<T> MakeBasisSwap<T>::with_notional(double v) const { return with_field(*this, &MakeBasisSwap::notional_, v); }
template <Scalar T>
MakeBasisSwap<T> MakeBasisSwap<T>::with_pay_market_index(MarketIndex v) const {
  return with_field(*this, &MakeBasisSwap::pay_market_index_, std::move(v));
}
template <Scalar T>
MakeBasisSwap<T> MakeBasisSwap<T>::with_receive_market_index(MarketIndex v) const {
  return with_field(*this, &MakeBasisSwap::receive_market_index_, std::move(v));
}
template <Scalar T>
MakeBasisSwap<T> MakeBasisSwap<T>::with_pay_spread(double v) const { return with_field(*this, &MakeBasisSwap::pay_spread_, v); }
template <Scalar T>
MakeBasisSwap<T> MakeBasisSwap<T>::with_receive_spread(double v) const {
  return with_field(*this, &MakeBasisSwap::receive_spread_, v);
}
template <Scalar T>
MakeBasisSwap<T> MakeBasisSwap<T>::with_currency(Currency v) const { return with_field(*this, &MakeBasisSwap::currency_, v); }
template <Scalar T>
MakeBasisSwap<T> MakeBasisSwap<T>::with_start_date(Date v) const { return with_field(*this, &MakeBasisSwap::start_date_, v); }
template <Scalar T>
MakeBasisSwap<T> MakeBasisSwap<T>::with_maturity_date(Date v) const {
  return with_field(*this, &MakeBasisSwap::maturity_date_, v);
}
template <Scalar T>
MakeBasisSwap<T> MakeBasisSwap<T>::with_pay_leg_frequency(Frequency v) const {
  return with_field(*this, &MakeBasisSwap::pay_leg_frequency_, v);
}
template <Scalar T>
MakeBasisSwap<T> MakeBasisSwap<T>::with_receive_leg_frequency(Frequency v) const {
  return with_field(*this, &MakeBasisSwap::receive_leg_frequency_, v);
}
template <Scalar T>
MakeBasisSwap<T> MakeBasisSwap<T>::with_side(Side v) const { return with_field(*this, &MakeBasisSwap::side_, v); }
template <Scalar T>
MakeBasisSwap<T> MakeBasisSwap<T>::with_calendar(Calendar v) const {
  MakeBasisSwap b = *this;
  b.conventions_.calendar = std::move(v);
  return b;
}
template <Scalar T>
MakeBasisSwap<T> MakeBasisSwap<T>::with_end_of_month(bool v) const {
  MakeBasisSwap b = *this;
  b.conventions_.end_of_month = v;
  return b;
}
template <Scalar T>
MakeBasisSwap<T> MakeBasisSwap<T>::with_business_day_convention(BusinessDayConvention v) const {
  MakeBasisSwap b = *this;
  b.conventions_.business_day_convention = v;
  return b;
}
template <Scalar T>
MakeBasisSwap<T> MakeBasisSwap<T>::with_date_generation_rule(DateGenerationRule v) const {
  MakeBasisSwap b = *this;
  b.conventions_.date_generation_rule = v;
  return b;
}

template <Scalar T>
BasisSwap<T> MakeBasisSwap<T>::build() const {
  const double notional = required(notional_, "Notional");
  const Date start = required(start_date_, "Start date");
  const Date maturity = required(maturity_date_, "Maturity date");
  const Currency currency = required(currency_, "Currency");
  const MarketIndex& pay_index = required(pay_market_index_, "Pay market index");
  const MarketIndex& receive_index = required(receive_market_index_, "Receive market index");
  const std::string& identifier = required(identifier_, "Identifier");
  const double pay_spread = pay_spread_.value_or(0.0);
  const double receive_spread = receive_spread_.value_or(0.0);
  require_rate_index(pay_index);
  require_rate_index(receive_index);
  require_finite(pay_spread, "Pay spread");
  require_finite(receive_spread, "Receive spread");

  const MakeLeg<T> common = conventions_.apply(MakeLeg<T>(AssetClass::InterestRate)
                                                   .with_notional(notional)
                                                   .with_start_date(start)
                                                   .with_end_date(maturity)
                                                   .with_payment_structure(PaymentStructure::Bullet)
                                                   .with_rate_type(RateType::Floating)
                                                   .with_currency(currency));
  Leg<T> pay_leg = common.with_leg_id(0)
                       .with_spread(T(pay_spread))
                       .with_forward_index(pay_index)
                       .with_payment_frequency(pay_leg_frequency_.value_or(Frequency::Quarterly))
                       .with_side(Side::PayShort)
                       .build();
  Leg<T> receive_leg = common.with_leg_id(1)
                           .with_spread(T(receive_spread))
                           .with_forward_index(receive_index)
                           .with_payment_frequency(receive_leg_frequency_.value_or(Frequency::Quarterly))
                           .with_side(Side::LongReceive)
                           .build();
  return BasisSwap<T>(identifier, std::move(pay_leg), std::move(receive_leg), pay_index, receive_index, currency);
}

template class MakeBasisSwap<double>;
template class MakeBasisSwap<Dual>;

}  // namespace corvane
