/*
 * Turns the optional terms of a fixed-rate bond into a finished bond. build() first collects the
 * mandatory terms, then checks them against each other, then fills in defaults and assembles one
 * fixed leg through the leg builder. The terms are only read, so the same builder can build again.
 */
#include "instruments/fixedincome/make_fixed_rate_bond.hpp"

#include <utility>

#include "indices/index_currency.hpp"
#include "instruments/cashflows/make_leg.hpp"
#include "instruments/product_checks.hpp"

namespace corvane {


template <Scalar T>
FixedRateBond<T> MakeFixedRateBond<T>::build() const {
  // The order of these calls decides which missing term is reported: with both notional and
  // currency unset, the error names the notional.
  const double notional = required(terms_.notional, "Notional");
  const Date start = required(terms_.start_date, "Start date");
  const Date maturity = required(terms_.maturity_date, "Maturity date");
  const double rate = required(terms_.rate, "Rate");
  const RateDefinition& definition = required(terms_.rate_definition, "Rate definition");
  const Currency currency = required(terms_.currency, "Currency");
  const std::string& identifier = required(terms_.identifier, "Identifier");
  require_maturity_after_start("FixedRateBond", identifier, start, maturity);
  require_first_coupon_date_within("FixedRateBond", identifier, start, terms_.first_coupon_date, maturity);
  require_finite(rate, "Rate");
  require_discount_index_of_currency(terms_.discount_index, "discount_index", currency, "currency");
  // Units only set the quoting basis and do not scale the leg: a notional of 1,000,000 with units
  // unset gives a leg of 1,000,000 quoted per 100.
  const double units = terms_.units.value_or(100.0);
  require_finite_positive(units, "Units");

  // The calendar, end-of-month, business-day and date-generation settings are held in conventions,
  // so they reach the leg only through apply(). T(rate) converts the plain number to the leg's
  // scalar type, so the same terms serve both instantiations.
  MakeLeg<T> leg = terms_.conventions.apply(MakeLeg<T>(AssetClass::FixedIncome)
                                                .with_leg_id(0)
                                                .with_notional(notional)
                                                .with_rate(InterestRate<T>(T(rate), definition))
                                                .with_discount_index(terms_.discount_index)
                                                .with_start_date(start)
                                                .with_end_date(maturity)
                                                .with_payment_frequency(terms_.payment_frequency.value_or(Frequency::Semiannual))
                                                .with_side(Side::LongReceive)
                                                .with_rate_type(RateType::Fixed)
                                                .with_payment_structure(terms_.payment_structure.value_or(PaymentStructure::Bullet))
                                                .with_currency(currency));
  // The setter returns the changed builder, so its result must be assigned back. Without a first
  // coupon date the call is skipped, as there is no value to dereference.
  if (terms_.first_coupon_date) leg = leg.with_first_coupon_date(*terms_.first_coupon_date);
  // The schedule keeps the maturity as written, so the last coupon accrues to it; like every
  // other coupon it is paid on a business day, with the redemption, and earns nothing for
  // the days it waits, as a government bond maturing on a holiday is paid.
  leg = leg.with_payments_on_business_days(true);
  return FixedRateBond<T>(leg.build(), identifier, terms_.discount_index, units, currency);
}

template class MakeFixedRateBond<double>;
template class MakeFixedRateBond<Dual>;

}  // namespace corvane
