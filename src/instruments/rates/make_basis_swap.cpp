/*
 * Builds a basis swap from the stored terms in one pass: fetch the required fields, check them,
 * then derive two floating legs from one shared leg builder. The legs differ in id, index, spread,
 * payment frequency and side; notional, dates, currency and schedule conventions are common to
 * both.
 */
#include "instruments/rates/make_basis_swap.hpp"

#include <utility>

#include "indices/index_currency.hpp"
#include "instruments/cashflows/make_leg.hpp"
#include "instruments/product_checks.hpp"

namespace corvane {

template <Scalar T>
BasisSwap<T> MakeBasisSwap<T>::build() const {
  // The order of these calls decides which missing field is reported first when several are unset.
  const double notional = required(terms_.notional, "Notional");
  const Date start = required(terms_.start_date, "Start date");
  const Date maturity = required(terms_.maturity_date, "Maturity date");
  const Currency currency = required(terms_.currency, "Currency");
  const MarketIndex& pay_index = required(terms_.pay_market_index, "Pay market index");
  const MarketIndex& receive_index = required(terms_.receive_market_index, "Receive market index");
  // Fetched before the date check because that check's message names the swap.
  const std::string& identifier = required(terms_.identifier, "Identifier");
  require_maturity_after_start("BasisSwap", identifier, start, maturity);
  const double pay_spread = terms_.pay_spread.value_or(0.0);
  const double receive_spread = terms_.receive_spread.value_or(0.0);
  require_rate_index_of_currency(pay_index, "pay_market_index", currency, "currency");
  require_rate_index_of_currency(receive_index, "receive_market_index", currency, "currency");
  require_finite(pay_spread, "Pay spread");
  require_finite(receive_spread, "Receive spread");

  // The legs are named from the long holder's view: a short position receives the pay
  // index and pays the receive index, as a short swap pays the fixed rate the long one
  // receives. Unset, the position is long (a quoted basis swap is priced that way).
  const Side pay_side = terms_.side == Side::PayShort ? Side::LongReceive : Side::PayShort;

  // Const, so both chains below start from the same settings and nothing set on the pay leg
  // reaches the receive leg.
  const MakeLeg<T> common = terms_.conventions.apply(MakeLeg<T>(AssetClass::InterestRate)
                                                         .with_notional(notional)
                                                         .with_start_date(start)
                                                         .with_end_date(maturity)
                                                         .with_payment_structure(PaymentStructure::Bullet)
                                                         .with_rate_type(RateType::Floating)
                                                         .with_currency(currency));
  // Id 0 stays with the pay index whichever side is held: for Side::PayShort this leg is
  // LongReceive and the other PayShort, otherwise the reverse.
  Leg<T> pay_leg = common.with_leg_id(0)
                       .with_spread(T(pay_spread))
                       .with_forward_index(pay_index)
                       .with_payment_frequency(terms_.pay_leg_frequency.value_or(Frequency::Quarterly))
                       .with_side(pay_side)
                       .build();
  Leg<T> receive_leg = common.with_leg_id(1)
                           .with_spread(T(receive_spread))
                           .with_forward_index(receive_index)
                           .with_payment_frequency(terms_.receive_leg_frequency.value_or(Frequency::Quarterly))
                           .with_side(other_side(pay_side))
                           .build();
  // Only the local legs are moved from; the terms stay intact, so the same builder can build
  // again.
  return BasisSwap<T>(identifier, std::move(pay_leg), std::move(receive_leg), pay_index, receive_index, currency);
}

// build() is defined in this source file, so a further scalar type needs its own line here.
template class MakeBasisSwap<double>;
template class MakeBasisSwap<Dual>;

}  // namespace corvane
