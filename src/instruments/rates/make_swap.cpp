#include "instruments/rates/make_swap.hpp"

#include <utility>

#include "instruments/builder_field.hpp"
#include "instruments/product_checks.hpp"
#include "utils/cv_error.hpp"

namespace corvane {
template <Scalar T>
MakeSwap<T> MakeSwap<T>::with_identifier(std::string v) const { return with_field(*this, &MakeSwap::identifier_, std::move(v)); }
template <Scalar T>
MakeSwap<T> MakeSwap<T>::with_notional(double v) const { return with_field(*this, &MakeSwap::notional_, v); }
template <Scalar T>
MakeSwap<T> MakeSwap<T>::with_fixed_rate(double v) const { return with_field(*this, &MakeSwap::fixed_rate_, v); }
template <Scalar T>
MakeSwap<T> MakeSwap<T>::with_spread(double v) const { return with_field(*this, &MakeSwap::spread_, v); }
template <Scalar T>
MakeSwap<T> MakeSwap<T>::with_rate_definition(RateDefinition v) const {
  return with_field(*this, &MakeSwap::rate_definition_, v);
}
template <Scalar T>
MakeSwap<T> MakeSwap<T>::with_market_index(MarketIndex v) const {
  return with_field(*this, &MakeSwap::market_index_, std::move(v));
}
template <Scalar T>
MakeSwap<T> MakeSwap<T>::with_currency(Currency v) const { return with_field(*this, &MakeSwap::currency_, v); }
template <Scalar T>
MakeSwap<T> MakeSwap<T>::with_start_date(Date v) const { return with_field(*this, &MakeSwap::start_date_, v); }
template <Scalar T>
MakeSwap<T> MakeSwap<T>::with_maturity_date(Date v) const { return with_field(*this, &MakeSwap::maturity_date_, v); }
template <Scalar T>
MakeSwap<T> MakeSwap<T>::with_fixed_leg_frequency(Frequency v) const {
  return with_field(*this, &MakeSwap::fixed_leg_frequency_, v);
}
template <Scalar T>
MakeSwap<T> MakeSwap<T>::with_floating_leg_frequency(Frequency v) const {
  return with_field(*this, &MakeSwap::floating_leg_frequency_, v);
}
template <Scalar T>
MakeSwap<T> MakeSwap<T>::with_side(Side v) const { return with_field(*this, &MakeSwap::side_, v); }
template <Scalar T>
MakeSwap<T> MakeSwap<T>::with_calendar(Calendar v) const {
  MakeSwap b = *this;
  b.conventions_.calendar = std::move(v);
  return b;
}
template <Scalar T>
MakeSwap<T> MakeSwap<T>::with_end_of_month(bool v) const {
  MakeSwap b = *this;
  b.conventions_.end_of_month = v;
  return b;
}
template <Scalar T>
MakeSwap<T> MakeSwap<T>::with_business_day_convention(BusinessDayConvention v) const {
  MakeSwap b = *this;
  b.conventions_.business_day_convention = v;
  return b;
}
template <Scalar T>
MakeSwap<T> MakeSwap<T>::with_date_generation_rule(DateGenerationRule v) const {
  MakeSwap b = *this;
  b.conventions_.date_generation_rule = v;
  return b;
}

template <Scalar T>
Swap<T> MakeSwap<T>::build() const {
  const double notional = required(notional_, "Notional");
  const Date start = required(start_date_, "Start date");
  const Date maturity = required(maturity_date_, "Maturity date");
  const double fixed_rate = required(fixed_rate_, "Fixed rate");
  const RateDefinition& definition = required(rate_definition_, "Rate definition");
  const Currency currency = required(currency_, "Currency");
  const MarketIndex& index = required(market_index_, "Market index");
  const std::string& identifier = required(identifier_, "Identifier");
  require_finite(fixed_rate, "Fixed rate");
  require_rate_index(index);
  const double spread = spread_.value_or(0.0);
  require_finite(spread, "Spread");

  const Side fixed_side = side_ == Side::PayShort ? Side::PayShort : Side::LongReceive;
  const MakeLeg<T> common = conventions_.apply(MakeLeg<T>(AssetClass::InterestRate)
                                                   .with_notional(notional)
                                                   .with_start_date(start)
                                                   .with_end_date(maturity)
                                                   .with_payment_structure(PaymentStructure::Bullet)
                                                   .with_currency(currency));
  Leg<T> fixed_leg = common.with_leg_id(0)
                         .with_rate(InterestRate<T>(T(fixed_rate), definition))
                         .with_payment_frequency(fixed_leg_frequency_.value_or(Frequency::Semiannual))
                         .with_side(fixed_side)
                         .with_rate_type(RateType::Fixed)
                         .build();
  Leg<T> floating_leg = common.with_leg_id(1)
                            .with_spread(T(spread))
                            .with_forward_index(index)
                            .with_payment_frequency(floating_leg_frequency_.value_or(Frequency::Quarterly))
                            .with_side(other_side(fixed_side))
                            .with_rate_type(RateType::Floating)
                            .build();
  return Swap<T>(identifier, std::move(fixed_leg), std::move(floating_leg), index, currency);
}

template class MakeSwap<double>;
template class MakeSwap<Dual>;

}  // namespace corvane
