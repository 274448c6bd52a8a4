#include "instruments/rates/make_float_float_cross_currency_swap.hpp"

#include <utility>

#include "instruments/builder_field.hpp"
#include "instruments/product_checks.hpp"

namespace corvane {

template <Scalar T>
MakeFloatFloatCrossCurrencySwap<T> MakeFloatFloatCrossCurrencySwap<T>::with_identifier(std::string v) const {
  return with_field(*this, &MakeFloatFloatCrossCurrencySwap::identifier_, std::move(v));
}
template <Scalar T>
MakeFloatFloatCrossCurrencySwap<T> MakeFloatFloatCrossCurrencySwap<T>::with_domestic_notional(double v) const {
  return with_field(*this, &MakeFloatFloatCrossCurrencySwap::domestic_notional_, v);
}
template <Scalar T>
MakeFloatFloatCrossCurrencySwap<T> MakeFloatFloatCrossCurrencySwap<T>::with_foreign_notional(double v) const {
  return with_field(*this, &MakeFloatFloatCrossCurrencySwap::foreign_notional_, v);
}
template <Scalar T>
MakeFloatFloatCrossCurrencySwap<T> MakeFloatFloatCrossCurrencySwap<T>::with_domestic_spread(double v) const {
  return with_field(*this, &MakeFloatFloatCrossCurrencySwap::domestic_spread_, v);
}
template <Scalar T>
MakeFloatFloatCrossCurrencySwap<T> MakeFloatFloatCrossCurrencySwap<T>::with_foreign_spread(double v) const {
  return with_field(*this, &MakeFloatFloatCrossCurrencySwap::foreign_spread_, v);
}
template <Scalar T>
MakeFloatFloatCrossCurrencySwap<T> MakeFloatFloatCrossCurrencySwap<T>::with_domestic_market_index(MarketIndex v) const {
  return with_field(*this, &MakeFloatFloatCrossCurrencySwap::domestic_market_index_, std::move(v));
}
template <Scalar T>
MakeFloatFloatCrossCurrencySwap<T> MakeFloatFloatCrossCurrencySwap<T>::with_foreign_market_index(MarketIndex v) const {
  return with_field(*this, &MakeFloatFloatCrossCurrencySwap::foreign_market_index_, std::move(v));
}
template <Scalar T>
MakeFloatFloatCrossCurrencySwap<T> MakeFloatFloatCrossCurrencySwap<T>::with_domestic_currency(Currency v) const {
  return with_field(*this, &MakeFloatFloatCrossCurrencySwap::domestic_currency_, v);
}
template <Scalar T>
MakeFloatFloatCrossCurrencySwap<T> MakeFloatFloatCrossCurrencySwap<T>::with_foreign_currency(Currency v) const {
  return with_field(*this, &MakeFloatFloatCrossCurrencySwap::foreign_currency_, v);
}
template <Scalar T>
MakeFloatFloatCrossCurrencySwap<T> MakeFloatFloatCrossCurrencySwap<T>::with_start_date(Date v) const {
  return with_field(*this, &MakeFloatFloatCrossCurrencySwap::start_date_, v);
}
template <Scalar T>
MakeFloatFloatCrossCurrencySwap<T> MakeFloatFloatCrossCurrencySwap<T>::with_maturity_date(Date v) const {
  return with_field(*this, &MakeFloatFloatCrossCurrencySwap::maturity_date_, v);
}
template <Scalar T>
MakeFloatFloatCrossCurrencySwap<T> MakeFloatFloatCrossCurrencySwap<T>::with_domestic_leg_frequency(Frequency v) const {
  return with_field(*this, &MakeFloatFloatCrossCurrencySwap::domestic_leg_frequency_, v);
}
template <Scalar T>
MakeFloatFloatCrossCurrencySwap<T> MakeFloatFloatCrossCurrencySwap<T>::with_foreign_leg_frequency(Frequency v) const {
  return with_field(*this, &MakeFloatFloatCrossCurrencySwap::foreign_leg_frequency_, v);
}
template <Scalar T>
MakeFloatFloatCrossCurrencySwap<T> MakeFloatFloatCrossCurrencySwap<T>::with_side(Side v) const {
  return with_field(*this, &MakeFloatFloatCrossCurrencySwap::side_, v);
}
template <Scalar T>
MakeFloatFloatCrossCurrencySwap<T> MakeFloatFloatCrossCurrencySwap<T>::with_calendar(Calendar v) const {
  MakeFloatFloatCrossCurrencySwap b = *this;
  b.conventions_.calendar = std::move(v);
  return b;
}
template <Scalar T>
MakeFloatFloatCrossCurrencySwap<T> MakeFloatFloatCrossCurrencySwap<T>::with_end_of_month(bool v) const {
  MakeFloatFloatCrossCurrencySwap b = *this;
  b.conventions_.end_of_month = v;
  return b;
}
template <Scalar T>
MakeFloatFloatCrossCurrencySwap<T> MakeFloatFloatCrossCurrencySwap<T>::with_business_day_convention(BusinessDayConvention v) const {
  MakeFloatFloatCrossCurrencySwap b = *this;
  b.conventions_.business_day_convention = v;
  return b;
}
template <Scalar T>
MakeFloatFloatCrossCurrencySwap<T> MakeFloatFloatCrossCurrencySwap<T>::with_date_generation_rule(DateGenerationRule v) const {
  MakeFloatFloatCrossCurrencySwap b = *this;
  b.conventions_.date_generation_rule = v;
  return b;
}

template <Scalar T>
FloatFloatCrossCurrencySwap<T> MakeFloatFloatCrossCurrencySwap<T>::build() const {
  const Date start = required(start_date_, "Start date");
  const Date maturity = required(maturity_date_, "Maturity date");
  const double domestic_notional = required(domestic_notional_, "Domestic notional");
  const double foreign_notional = required(foreign_notional_, "Foreign notional");
  const Currency domestic_currency = required(domestic_currency_, "Domestic currency");
  const Currency foreign_currency = required(foreign_currency_, "Foreign currency");
  const MarketIndex& domestic_index = required(domestic_market_index_, "Domestic market index");
  const MarketIndex& foreign_index = required(foreign_market_index_, "Foreign market index");
  const std::string& identifier = required(identifier_, "Identifier");
  const double domestic_spread = domestic_spread_.value_or(0.0);
  const double foreign_spread = foreign_spread_.value_or(0.0);
  require_rate_index(domestic_index);
  require_rate_index(foreign_index);
  require_finite(domestic_spread, "Domestic spread");
  require_finite(foreign_spread, "Foreign spread");

  const Side domestic_side = side_ == Side::PayShort ? Side::PayShort : Side::LongReceive;
  const MakeLeg<T> common = conventions_.apply(MakeLeg<T>(AssetClass::Fx)
                                                   .with_start_date(start)
                                                   .with_end_date(maturity)
                                                   .with_payment_structure(PaymentStructure::Bullet)
                                                   .with_rate_type(RateType::Floating));
  Leg<T> domestic_leg = common.with_leg_id(0)
                            .with_notional(domestic_notional)
                            .with_spread(T(domestic_spread))
                            .with_forward_index(domestic_index)
                            .with_payment_frequency(domestic_leg_frequency_.value_or(Frequency::Quarterly))
                            .with_side(domestic_side)
                            .with_currency(domestic_currency)
                            .build();
  Leg<T> foreign_leg = common.with_leg_id(1)
                           .with_notional(foreign_notional)
                           .with_spread(T(foreign_spread))
                           .with_forward_index(foreign_index)
                           .with_payment_frequency(foreign_leg_frequency_.value_or(Frequency::Quarterly))
                           .with_side(other_side(domestic_side))
                           .with_currency(foreign_currency)
                           .build();
  return FloatFloatCrossCurrencySwap<T>(identifier, std::move(domestic_leg), std::move(foreign_leg), domestic_index,
                                        foreign_index, domestic_currency, foreign_currency);
}

template class MakeFloatFloatCrossCurrencySwap<double>;
template class MakeFloatFloatCrossCurrencySwap<Dual>;

}  // namespace corvane
