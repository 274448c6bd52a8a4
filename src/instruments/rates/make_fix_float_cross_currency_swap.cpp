/*
 * Builds the two legs of a fixed-against-floating swap from the stored terms and moves them into
 * the product. Terms are read and checked first. A MakeLeg holding what the legs share (dates,
 * Bullet structure, conventions) is then specialised twice, as leg 0 for the domestic fixed side
 * and leg 1 for the foreign floating side. build() is const and leaves the terms as they were.
 */
#include "instruments/rates/make_fix_float_cross_currency_swap.hpp"

#include <utility>

#include "indices/index_currency.hpp"
#include "instruments/cashflows/make_leg.hpp"
#include "instruments/product_checks.hpp"

namespace corvane {


template <Scalar T>
FixFloatCrossCurrencySwap<T> MakeFixFloatCrossCurrencySwap<T>::build() const {
  const Date start = required(terms_.start_date, "Start date");
  const Date maturity = required(terms_.maturity_date, "Maturity date");
  // Neither notional is derived from the other, so the exchange rate they imply is the caller's
  // choice: 1e7 domestic against 1.09e7 foreign implies 1.09 foreign units per domestic unit.
  const double domestic_notional = required(terms_.domestic_notional, "Domestic notional");
  const double foreign_notional = required(terms_.foreign_notional, "Foreign notional");
  const double fixed_rate = required(terms_.fixed_rate, "Fixed rate");
  const RateDefinition& definition = required(terms_.rate_definition, "Rate definition");
  const Currency domestic_currency = required(terms_.domestic_currency, "Domestic currency");
  const Currency foreign_currency = required(terms_.foreign_currency, "Foreign currency");
  const MarketIndex& floating_index = required(terms_.floating_index, "Foreign market index");
  const std::string& identifier = required(terms_.identifier, "Identifier");
  require_maturity_after_start("FixFloatCrossCurrencySwap", identifier, start, maturity);
  require_finite(fixed_rate, "Fixed rate");
  require_rate_index_of_currency(floating_index, "floating_index", foreign_currency, "foreign_currency");
  const double spread = terms_.spread.value_or(0.0);
  // Checked after the default is applied, so an unset spread passes as 0 and only a supplied NaN
  // or infinity is refused.
  require_finite(spread, "Spread");

  // Each leg is a Bullet leg, so it carries its own notional exchange in its currency.
  const Side domestic_side = terms_.side == Side::PayShort ? Side::PayShort : Side::LongReceive;
  // Being const, this partial builder is not altered by the calls made for the fixed leg, so its
  // rate, side and currency do not leak into the floating leg.
  const MakeLeg<T> common = terms_.conventions.apply(MakeLeg<T>(AssetClass::Fx)
                                                         .with_start_date(start)
                                                         .with_end_date(maturity)
                                                         .with_payment_structure(PaymentStructure::Bullet));
  Leg<T> fixed_leg = common.with_leg_id(0)
                         .with_notional(domestic_notional)
                         .with_rate(InterestRate<T>(T(fixed_rate), definition))
                         .with_payment_frequency(terms_.domestic_leg_frequency.value_or(Frequency::Semiannual))
                         .with_side(domestic_side)
                         .with_rate_type(RateType::Fixed)
                         .with_currency(domestic_currency)
                         .build();
  Leg<T> floating_leg = common.with_leg_id(1)
                            .with_notional(foreign_notional)
                            .with_spread(T(spread))
                            .with_forward_index(floating_index)
                            .with_payment_frequency(terms_.foreign_leg_frequency.value_or(Frequency::Quarterly))
                            .with_side(other_side(domestic_side))
                            .with_rate_type(RateType::Floating)
                            .with_currency(foreign_currency)
                            .build();
  return FixFloatCrossCurrencySwap<T>(identifier, std::move(fixed_leg), std::move(floating_leg), floating_index,
                                      domestic_currency, foreign_currency);
}

// The body of build() is visible only here, and the header declares these two instantiations
// extern. Another scalar type needs a line in both places, or its users fail to link.
template class MakeFixFloatCrossCurrencySwap<double>;
template class MakeFixFloatCrossCurrencySwap<Dual>;

}  // namespace corvane
