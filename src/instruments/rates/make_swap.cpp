/*
 * Turns optional swap terms into a finished two-leg swap. The required terms are unpacked first,
 * then checked against each other, and one shared leg builder is then specialised twice, so both
 * legs get the same notional, dates, currency and schedule conventions. They differ in id, rate,
 * payment frequency and side. A failed check throws before any leg is built.
 */
#include "instruments/rates/make_swap.hpp"

#include <utility>

#include "indices/index_currency.hpp"
#include "instruments/cashflows/make_leg.hpp"
#include "instruments/product_checks.hpp"
#include "utils/cv_error.hpp"

namespace corvane {

template <Scalar T>
Swap<T> MakeSwap<T>::build() const {
  // The order of these reads decides which missing term is reported: with notional and currency
  // both unset, the error names the notional.
  const double notional = required(terms_.notional, "Notional");
  const Date start = required(terms_.start_date, "Start date");
  const Date maturity = required(terms_.maturity_date, "Maturity date");
  const double fixed_rate = required(terms_.fixed_rate, "Fixed rate");
  const RateDefinition& definition = required(terms_.rate_definition, "Rate definition");
  const Currency currency = required(terms_.currency, "Currency");
  const MarketIndex& index = required(terms_.market_index, "Market index");
  const std::string& identifier = required(terms_.identifier, "Identifier");
  require_maturity_after_start("Swap", identifier, start, maturity);
  require_finite(fixed_rate, "Fixed rate");
  require_rate_index_of_currency(index, "market_index", currency, "currency");
  const double spread = terms_.spread.value_or(0.0);
  require_finite(spread, "Spread");

  // An unset side compares unequal to PayShort and so becomes LongReceive; the floating leg takes
  // the opposite of whatever is chosen here.
  const Side fixed_side = terms_.side == Side::PayShort ? Side::PayShort : Side::LongReceive;
  const MakeLeg<T> common = terms_.conventions.apply(MakeLeg<T>(AssetClass::InterestRate)
                                                         .with_notional(notional)
                                                         .with_start_date(start)
                                                         .with_end_date(maturity)
                                                         .with_payment_structure(PaymentStructure::Bullet)
                                                         .with_currency(currency));
  Leg<T> fixed_leg = common.with_leg_id(0)
                         .with_rate(InterestRate<T>(T(fixed_rate), definition))
                         .with_payment_frequency(terms_.fixed_leg_frequency.value_or(Frequency::Semiannual))
                         .with_side(fixed_side)
                         .with_rate_type(RateType::Fixed)
                         .build();
  Leg<T> floating_leg = common.with_leg_id(1)
                            .with_spread(T(spread))
                            .with_forward_index(index)
                            .with_payment_frequency(terms_.floating_leg_frequency.value_or(Frequency::Quarterly))
                            .with_side(other_side(fixed_side))
                            .with_rate_type(RateType::Floating)
                            .build();
  // Leg ids 0 and 1 follow this argument order, fixed before floating.
  return Swap<T>(identifier, std::move(fixed_leg), std::move(floating_leg), index, currency);
}

// The body of build() is visible only in this source file, so a further scalar type needs its own
// instantiation here or its callers fail to link.
template class MakeSwap<double>;
template class MakeSwap<Dual>;

}  // namespace corvane
