/*
 * Turns the optional terms of a fixed-rate deposit into a finished deposit. build() gathers the
 * mandatory terms, checks them, and then makes a single fixed leg with one payment period. Unlike
 * the bond builder it applies no leg conventions, and it lets the terms choose the side.
 */
#include "instruments/fixedincome/make_fixed_rate_deposit.hpp"

#include <utility>

#include "indices/index_currency.hpp"
#include "instruments/cashflows/make_leg.hpp"
#include "instruments/product_checks.hpp"

namespace corvane {


template <Scalar T>
FixedRateDeposit<T> MakeFixedRateDeposit<T>::build() const {
  // Missing terms are reported in the order of these calls, before any check on their values.
  const double notional = required(terms_.notional, "Notional");
  const Date start = required(terms_.start_date, "Start date");
  const Date maturity = required(terms_.maturity_date, "Maturity date");
  const double rate = required(terms_.rate, "Rate");
  const RateDefinition& definition = required(terms_.rate_definition, "Rate definition");
  const Currency currency = required(terms_.currency, "Currency");
  const std::string& identifier = required(terms_.identifier, "Identifier");
  require_maturity_after_start("FixedRateDeposit", identifier, start, maturity);
  require_finite(rate, "Rate");
  require_discount_index_of_currency(terms_.discount_index, "discount_index", currency, "currency");
  // Prices are read per this many units of notional; zero or NaN would turn every price
  // into a division by nothing.
  const double units = terms_.units.value_or(100.0);
  require_finite_positive(units, "Units");

  // Frequency::Once makes the whole term one coupon period, and Bullet repays the principal in one
  // amount at the end. An unset side means LongReceive, so the depositor's view is the default.
  Leg<T> leg = MakeLeg<T>(AssetClass::FixedIncome)
                   .with_leg_id(0)
                   .with_notional(notional)
                   .with_rate(InterestRate<T>(T(rate), definition))
                   .with_discount_index(terms_.discount_index)
                   .with_start_date(start)
                   .with_end_date(maturity)
                   .with_payment_frequency(Frequency::Once)
                   .with_side(terms_.side.value_or(Side::LongReceive))
                   .with_rate_type(RateType::Fixed)
                   .with_payment_structure(PaymentStructure::Bullet)
                   .with_currency(currency)
                   .build();
  // The same start and maturity that shaped the leg are passed on, which keeps the deposit's own
  // dates in step with it. The leg is moved because it is not used again.
  return FixedRateDeposit<T>(std::move(leg), identifier, terms_.discount_index, units, start, maturity, currency);
}

template class MakeFixedRateDeposit<double>;
template class MakeFixedRateDeposit<Dual>;

}  // namespace corvane
