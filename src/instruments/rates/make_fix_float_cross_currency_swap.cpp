#include "instruments/rates/make_fix_float_cross_currency_swap.hpp"

#include <utility>

#include "instruments/builder_field.hpp"
#include "instruments/product_checks.hpp"

namespace corvane {

template <Scalar T>
MakeFixFloatCrossCurrencySwap<T> MakeFixFloatCrossCurrencySwap<T>::with_identifier(std::string v) const {
  return with_field(*this, &MakeFixFloatCrossCurrencySwap::identifier_, std::move(v));
}
template <Scalar T>
MakeFixFloatCrossCurrencySwap<T> MakeFixFloatCrossCurrencySwap<T>::with_domestic_notional(double v) const {
  return with_field(*this, &MakeFixFloatCrossCurrencySwap::domestic_notional_, v);
}
template <Scalar T>
MakeFixFloatCrossCurrencySwap<T> MakeFixFloatCrossCurrencySwap<T>::with_foreign_notional(double v) const {
  return with_field(*this, &MakeFixFloatCrossCurrencySwap::foreign_notional_, v);
}
template <Scalar T>
MakeFixFloatCrossCurrencySwap<T> MakeFixFloatCrossCurrencySwap<T>::with_fixed_rate(double v) const {
  return with_field(*this, &MakeFixFloatCrossCurrencySwap::fixed_rate_, v);
}
template <Scalar T>
MakeFixFloatCrossCurrencySwap<T> MakeFixFloatCrossCurrencySwap<T>::with_spread(double v) const {
  return with_field(*this, &MakeFixFloatCrossCurrencySwap::spread_, v);
}
template <Scalar T>
MakeFixFloatCrossCurrencySwap<T> MakeFixFloatCrossCurrencySwap<T>::with_rate_definition(RateDefinition v) const {
  return with_field(*this, &MakeFixFloatCrossCurrencySwap::rate_definition_, v);
}
template <Scalar T>
MakeFixFloatCrossCurrencySwap<T> MakeFixFloatCrossCurrencySwap<T>::with_floating_index(MarketIndex v) const {
  return with_field(*this, &MakeFixFloatCrossCurrencySwap::floating_index_, std::move(v));
}
template <Scalar T>
MakeFixFloatCrossCurrencySwap<T> MakeFixFloatCrossCurrencySwap<T>::with_domestic_currency(Currency v) const {
  return with_field(*this, &MakeFixFloatCrossCurrencySwap::domestic_currency_, v);
}
template <Scalar T>
MakeFixFloatCrossCurrencySwap<T> MakeFixFloatCrossCurrencySwap<T>::with_foreign_currency(Currency v) const {
  return with_field(*this, &MakeFixFloatCrossCurrencySwap::foreign_currency_, v);
}
template <Scalar T>
MakeFixFloatCrossCurrencySwap<T> MakeFixFloatCrossCurrencySwap<T>::with_start_date(Date v) const {
  return with_field(*this, &MakeFixFloatCrossCurrencySwap::start_date_, v);
}
template <Scalar T>
MakeFixFloatCrossCurrencySwap<T> MakeFixFloatCrossCurrencySwap<T>::with_maturity_date(Date v) const {
  return with_field(*this, &MakeFixFloatCrossCurrencySwap::maturity_date_, v);
}
template <Scalar T>
MakeFixFloatCrossCurrencySwap<T> MakeFixFloatCrossCurrencySwap<T>::with_domestic_leg_frequency(Frequency v) const {
  return with_field(*this, &MakeFixFloatCrossCurrencySwap::domestic_leg_frequency_, v);
}
template <Scalar T>
MakeFixFloatCrossCurrencySwap<T> MakeFixFloatCrossCurrencySwap<T>::with_foreign_leg_frequency(Frequency v) const {
  return with_field(*this, &MakeFixFloatCrossCurrencySwap::foreign_leg_frequency_, v);
}
template <Scalar T>
MakeFixFloatCrossCurrencySwap<T> MakeFixFloatCrossCurrencySwap<T>::with_side(Side v) const {
  return with_field(*this, &MakeFixFloatCrossCurrencySwap::side_, v);
}
template <Scalar T>
MakeFixFloatCrossCurrencySwap<T> MakeFixFloatCrossCurrencySwap<T>::with_calendar(Calendar v) const {
  MakeFixFloatCrossCurrencySwap b = *this;
  b.conventions_.calendar = std::move(v);
  return b;
}
template <Scalar T>
MakeFixFloatCrossCurrencySwap<T> MakeFixFloatCrossCurrencySwap<T>::with_end_of_month(bool v) const {
  MakeFixFloatCrossCurrencySwap b = *this;
  b.conventions_.end_of_month = v;
  return b;
}
template <Scalar T>
MakeFixFloatCrossCurrencySwap<T> MakeFixFloatCrossCurrencySwap<T>::with_business_day_convention(BusinessDayConvention v) const {
  MakeFixFloatCrossCurrencySwap b = *this;
  b.conventions_.business_day_convention = v;
  return b;
}
template <Scalar T>
MakeFixFloatCrossCurrencySwap<T> MakeFixFloatCrossCurrencySwap<T>::with_date_generation_rule(DateGenerationRule v) const {
  MakeFixFloatCrossCurrencySwap b = *this;
  b.conventions_.date_generation_rule = v;
  return b;
}

template <Scalar T>
FixFloatCrossCurrencySwap<T> MakeFixFloatCrossCurrencySwap<T>::build() const {
  const Date start = required(start_date_, "Start date");
  const Date maturity = required(maturity_date_, "Maturity date");
  const double domestic_notional = required(domestic_notional_, "Domestic notional");
  const double foreign_notional = required(foreign_notional_, "Foreign notional");
  const double fixed_rate = required(fixed_rate_, "Fixed rate");
  const RateDefinition& definition = required(rate_definition_, "Rate definition");
  const Currency domestic_currency = required(domestic_currency_, "Domestic currency");
  const Currency foreign_currency = required(foreign_currency_, "Foreign currency");
  const MarketIndex& floating_index = required(floating_index_, "Foreign market index");
  const std::string& identifier = required(identifier_, "Identifier");
  require_finite(fixed_rate, "Fixed rate");
  require_rate_index(floating_index);
  const double spread = spread_.value_or(0.0);
  require_finite(spread, "Spread");

  // Each leg is a Bullet leg, so it carries its own notional exchange in its currency.
  const Side domestic_side = side_ == Side::PayShort ? Side::PayShort : Side::LongReceive;
  const MakeLeg<T> common = conventions_.apply(MakeLeg<T>(AssetClass::Fx)
                                                   .with_start_date(start)
                                                   .with_end_date(maturity)
                                                   .with_payment_structure(PaymentStructure::Bullet));
  Leg<T> fixed_leg = common.with_leg_id(0)
                         .with_notional(domestic_notional)
                         .with_rate(InterestRate<T>(T(fixed_rate), definition))
                         .with_payment_frequency(domestic_leg_frequency_.value_or(Frequency::Semiannual))
                         .with_side(domestic_side)
                         .with_rate_type(RateType::Fixed)
                         .with_currency(domestic_currency)
                         .build();
  Leg<T> floating_leg = common.with_leg_id(1)
                            .with_notional(foreign_notional)
                            .with_spread(T(spread))
                            .with_forward_index(floating_index)
                            .with_payment_frequency(foreign_leg_frequency_.value_or(Frequency::Quarterly))
                            .with_side(other_side(domestic_side))
                            .with_rate_type(RateType::Floating)
                            .with_currency(foreign_currency)
                            .build();
  return FixFloatCrossCurrencySwap<T>(identifier, std::move(fixed_leg), std::move(floating_leg), floating_index,
                                      domestic_currency, foreign_currency);
}

template class MakeFixFloatCrossCurrencySwap<double>;
template class MakeFixFloatCrossCurrencySwap<Dual>;

}  // namespace corvane
