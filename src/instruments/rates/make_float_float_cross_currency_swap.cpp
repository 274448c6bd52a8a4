/*
 * Builds a swap of two floating legs, each with its own index, spread, notional and currency.
 * After the terms are read and checked, a common MakeLeg carries the shared dates, structure,
 * conventions and floating rate type, and each leg adds its own settings to it. No rate definition
 * is asked for, as neither leg pays a fixed rate.
 */
#include "instruments/rates/make_float_float_cross_currency_swap.hpp"

#include <utility>

#include "indices/index_currency.hpp"
#include "instruments/cashflows/make_leg.hpp"
#include "instruments/product_checks.hpp"

namespace corvane {


template <Scalar T>
FloatFloatCrossCurrencySwap<T> MakeFloatFloatCrossCurrencySwap<T>::build() const {
  const Date start = required(terms_.start_date, "Start date");
  const Date maturity = required(terms_.maturity_date, "Maturity date");
  const double domestic_notional = required(terms_.domestic_notional, "Domestic notional");
  const double foreign_notional = required(terms_.foreign_notional, "Foreign notional");
  const Currency domestic_currency = required(terms_.domestic_currency, "Domestic currency");
  const Currency foreign_currency = required(terms_.foreign_currency, "Foreign currency");
  const MarketIndex& domestic_index = required(terms_.domestic_market_index, "Domestic market index");
  const MarketIndex& foreign_index = required(terms_.foreign_market_index, "Foreign market index");
  const std::string& identifier = required(terms_.identifier, "Identifier");
  require_maturity_after_start("CrossCurrencySwap", identifier, start, maturity);
  const double domestic_spread = terms_.domestic_spread.value_or(0.0);
  const double foreign_spread = terms_.foreign_spread.value_or(0.0);
  // Each index must match the currency of its own leg, and the labels let the error name the term
  // at fault. With EUR domestic and USD foreign, ESTR and SOFR pass in that order; swapped, the
  // domestic check already fails.
  require_rate_index_of_currency(domestic_index, "domestic_market_index", domestic_currency, "domestic_currency");
  require_rate_index_of_currency(foreign_index, "foreign_market_index", foreign_currency, "foreign_currency");
  require_finite(domestic_spread, "Domestic spread");
  require_finite(foreign_spread, "Foreign spread");

  // Only an explicit PayShort makes the domestic leg pay; any other state, unset included, becomes
  // LongReceive. The foreign side is derived from this value rather than from the term, so the
  // legs stay opposite even when no side was given.
  const Side domestic_side = terms_.side == Side::PayShort ? Side::PayShort : Side::LongReceive;
  // Whatever is set here reaches both legs, so a setting that may differ between them belongs in
  // the two chains below.
  const MakeLeg<T> common = terms_.conventions.apply(MakeLeg<T>(AssetClass::Fx)
                                                         .with_start_date(start)
                                                         .with_end_date(maturity)
                                                         .with_payment_structure(PaymentStructure::Bullet)
                                                         .with_rate_type(RateType::Floating));
  Leg<T> domestic_leg = common.with_leg_id(0)
                            .with_notional(domestic_notional)
                            .with_spread(T(domestic_spread))
                            .with_forward_index(domestic_index)
                            .with_payment_frequency(terms_.domestic_leg_frequency.value_or(Frequency::Quarterly))
                            .with_side(domestic_side)
                            .with_currency(domestic_currency)
                            .build();
  Leg<T> foreign_leg = common.with_leg_id(1)
                           .with_notional(foreign_notional)
                           .with_spread(T(foreign_spread))
                           .with_forward_index(foreign_index)
                           .with_payment_frequency(terms_.foreign_leg_frequency.value_or(Frequency::Quarterly))
                           .with_side(other_side(domestic_side))
                           .with_currency(foreign_currency)
                           .build();
  return FloatFloatCrossCurrencySwap<T>(identifier, std::move(domestic_leg), std::move(foreign_leg), domestic_index,
                                        foreign_index, domestic_currency, foreign_currency);
}

// Matches the extern template declarations in the header; the two lists must be kept in step.
template class MakeFloatFloatCrossCurrencySwap<double>;
template class MakeFloatFloatCrossCurrencySwap<Dual>;

}  // namespace corvane
