/*
 * Turns the collected terms of a floating-rate note into the finished note. build() first reads
 * the required terms, then checks the dates, the indices and the numbers, and only then passes
 * them to the leg builder, so a bad term is reported before a leg is begun. The leg it gets back
 * is wrapped with the identifier, indices, units and currency. The builder's own terms are read
 * and never changed, so one builder can be built from again.
 */
#include "instruments/fixedincome/make_floating_rate_note.hpp"

#include <utility>

#include "indices/index_currency.hpp"
#include "instruments/cashflows/make_leg.hpp"
#include "instruments/product_checks.hpp"

namespace corvane {


template <Scalar T>
FloatingRateNote<T> MakeFloatingRateNote<T>::build() const {
  const double notional = required(terms_.notional, "Notional");
  const Date start = required(terms_.start_date, "Start date");
  const Date maturity = required(terms_.maturity_date, "Maturity date");
  const Currency currency = required(terms_.currency, "Currency");
  const MarketIndex& forward_index = required(terms_.forward_index, "Forward index");
  // Read before the date checks because their error messages name the note by its identifier.
  const std::string& identifier = required(terms_.identifier, "Identifier");
  require_maturity_after_start("FloatingRateNote", identifier, start, maturity);
  require_first_coupon_date_within("FloatingRateNote", identifier, start, terms_.first_coupon_date, maturity);
  const double spread = terms_.spread.value_or(0.0);
  require_rate_index_of_currency(forward_index, "forward_index", currency, "currency");
  // The discount index does not go through required(), so leaving it unset raises no ValueNotSet
  // here.
  require_discount_index_of_currency(terms_.discount_index, "discount_index", currency, "currency");
  require_finite(spread, "Spread");
  const double units = terms_.units.value_or(100.0);
  require_finite_positive(units, "Units");

  // The note's own terms and defaults go on the leg builder first; the calendar and date
  // conventions are then applied to that builder, and the result is what gets built.
  MakeLeg<T> leg = terms_.conventions.apply(MakeLeg<T>(AssetClass::FixedIncome)
                                                .with_leg_id(0)
                                                .with_notional(notional)
                                                .with_spread(T(spread))
                                                .with_forward_index(forward_index)
                                                .with_discount_index(terms_.discount_index)
                                                .with_start_date(start)
                                                .with_end_date(maturity)
                                                .with_payment_frequency(terms_.payment_frequency.value_or(Frequency::Quarterly))
                                                .with_side(terms_.side.value_or(Side::LongReceive))
                                                .with_rate_type(RateType::Floating)
                                                .with_payment_structure(terms_.payment_structure.value_or(PaymentStructure::Bullet))
                                                .with_currency(currency));
  if (terms_.first_coupon_date) leg = leg.with_first_coupon_date(*terms_.first_coupon_date);
  return FloatingRateNote<T>(leg.build(), identifier, terms_.discount_index, forward_index, units, currency);
}

// build() is defined in this source file, so these instantiations are what the header's extern
// template lines link to. Another scalar type needs a line in both places.
template class MakeFloatingRateNote<double>;
template class MakeFloatingRateNote<Dual>;

}  // namespace corvane
