// The core positions of the swap family, notes and deposits, built from stored terms and
// a Trade position. No calendar is handed to the builders: the terms carry none, and the
// core builders' unadjusted schedules are what these classes promise.
#include "instruments/fixedincome/make_fixed_rate_deposit.hpp"
#include "instruments/fixedincome/make_floating_rate_note.hpp"
#include "instruments/rates/make_basis_swap.hpp"
#include "instruments/rates/make_fix_float_cross_currency_swap.hpp"
#include "instruments/rates/make_float_float_cross_currency_swap.hpp"
#include "instruments/rates/make_swap.hpp"
#include "trades/trade_terms.hpp"

namespace corvane {
namespace {

// Settles the amount, copies the terms into the builder, adds the spread if there is one, then
// wraps the built swap in a trade. The templates below follow the same order. Of the position only
// `notional`, `side` and `trade_date` are read here; its other fields have no effect on the
// result.
template <Scalar T>
SwapTrade<T> swap_position(const SwapTerms& terms, const TradePositionTerms& position) {
  // The position's amount wins over the contract's whenever it is set, and zero counts as set.
  // With terms of 10,000,000, a position of 4,000,000 gives 4,000,000, an unset one gives
  // 10,000,000, and 0.0 gives 0.0.
  const double notional = position.notional.value_or(terms.notional);
  // Day counter, compounding and frequency become one RateDefinition here, so a combination it
  // refuses stops the build before any swap exists. The chain's result is stored by value and left
  // non-const because the spread below may still replace it.
  MakeSwap<T> builder = MakeSwap<T>()
                            .with_identifier(terms.identifier)
                            .with_fixed_rate(terms.fixed_rate)
                            .with_notional(notional)
                            .with_rate_definition(RateDefinition(terms.day_counter, terms.compounding,
                                                                 terms.rate_frequency))
                            .with_start_date(terms.start_date)
                            .with_maturity_date(terms.maturity_date)
                            .with_currency(terms.currency)
                            .with_market_index(terms.market_index)
                            .with_side(position.side)
                            .with_fixed_leg_frequency(terms.fixed_leg_frequency)
                            .with_floating_leg_frequency(terms.floating_leg_frequency);
  // The test is for presence, not value: a stored spread of 0.0 is still passed on, while an
  // absent one leaves the builder's own default in place.
  if (terms.spread) builder = builder.with_spread(*terms.spread);
  // The trade gets the same `notional` and `side` the builder got. Passing `terms.notional` here
  // instead would make the trade and its swap disagree whenever the position overrides the amount.
  return SwapTrade<T>(builder.build(), notional, position.trade_date, position.side);
}

// One amount is settled for the whole swap, so only the position's single `notional` can override
// it. The pay and receive terms go to the builder under their own names whatever the side is;
// nothing is exchanged here, and the side travels beside them as a separate value.
template <Scalar T>
BasisSwapTrade<T> basis_swap_position(const BasisSwapTerms& terms, const TradePositionTerms& position) {
  const double notional = position.notional.value_or(terms.notional);
  MakeBasisSwap<T> builder = MakeBasisSwap<T>()
                                 .with_identifier(terms.identifier)
                                 .with_notional(notional)
                                 .with_start_date(terms.start_date)
                                 .with_maturity_date(terms.maturity_date)
                                 .with_currency(terms.currency)
                                 .with_pay_market_index(terms.pay_market_index)
                                 .with_receive_market_index(terms.receive_market_index)
                                 .with_pay_leg_frequency(terms.pay_leg_frequency)
                                 .with_receive_leg_frequency(terms.receive_leg_frequency)
                                 .with_side(position.side);
  // The two spreads are independent: with only a pay spread of 0.001 stored, `with_receive_spread`
  // is not called and that leg keeps what the builder starts with.
  if (terms.pay_spread) builder = builder.with_pay_spread(*terms.pay_spread);
  if (terms.receive_spread) builder = builder.with_receive_spread(*terms.receive_spread);
  return BasisSwapTrade<T>(builder.build(), notional, position.trade_date, position.side);
}

// A cross-currency position reads only its two leg amounts; its `notional` means nothing
// for a contract with one notional per currency.
template <Scalar T>
FloatFloatCrossCurrencySwapTrade<T> cross_currency_swap_position(const CrossCurrencySwapTerms& terms,
                                                                  const TradePositionTerms& position) {
  // Each amount falls back on its own, and no exchange rate links them. With terms of 10,000,000
  // domestic and 11,000,000 foreign, a position that sets only domestic to 5,000,000 gives
  // 5,000,000 against 11,000,000; a caller scaling the whole position must set both.
  const double domestic = position.domestic_notional.value_or(terms.domestic_notional);
  const double foreign = position.foreign_notional.value_or(terms.foreign_notional);
  // Both spreads are passed without a presence test, unlike the basis swap's, so nothing is left
  // to add after the chain and the builder can be const.
  const MakeFloatFloatCrossCurrencySwap<T> builder = MakeFloatFloatCrossCurrencySwap<T>()
                                                         .with_identifier(terms.identifier)
                                                         .with_domestic_notional(domestic)
                                                         .with_foreign_notional(foreign)
                                                         .with_domestic_spread(terms.domestic_spread)
                                                         .with_foreign_spread(terms.foreign_spread)
                                                         .with_start_date(terms.start_date)
                                                         .with_maturity_date(terms.maturity_date)
                                                         .with_domestic_currency(terms.domestic_currency)
                                                         .with_foreign_currency(terms.foreign_currency)
                                                         .with_domestic_market_index(terms.domestic_market_index)
                                                         .with_foreign_market_index(terms.foreign_market_index)
                                                         .with_domestic_leg_frequency(terms.domestic_leg_frequency)
                                                         .with_foreign_leg_frequency(terms.foreign_leg_frequency)
                                                         .with_side(position.side);
  // The resolved amounts go to the trade in the order domestic, foreign. Both are plain doubles,
  // so exchanging them would still compile.
  return FloatFloatCrossCurrencySwapTrade<T>(builder.build(), domestic, foreign, position.trade_date, position.side);
}

// Joins two patterns from above: per-currency amounts as for the floating pair, and a fixed rate
// with its RateDefinition as for the single-currency swap. One `floating_index` is passed, and no
// argument says which currency's leg is fixed, so that choice rests with the builder.
template <Scalar T>
FixFloatCrossCurrencySwapTrade<T> fix_float_cross_currency_swap_position(const FixFloatCrossCurrencySwapTerms& terms,
                                                                        const TradePositionTerms& position) {
  // Setting one amount leaves the other at its contractual value, and the position's single
  // `notional` is not consulted.
  const double domestic = position.domestic_notional.value_or(terms.domestic_notional);
  const double foreign = position.foreign_notional.value_or(terms.foreign_notional);
  MakeFixFloatCrossCurrencySwap<T> builder =
      MakeFixFloatCrossCurrencySwap<T>()
          .with_identifier(terms.identifier)
          .with_domestic_notional(domestic)
          .with_foreign_notional(foreign)
          .with_fixed_rate(terms.fixed_rate)
          .with_rate_definition(RateDefinition(terms.day_counter, terms.compounding, terms.rate_frequency))
          .with_start_date(terms.start_date)
          .with_maturity_date(terms.maturity_date)
          .with_domestic_currency(terms.domestic_currency)
          .with_foreign_currency(terms.foreign_currency)
          .with_floating_index(terms.floating_index)
          .with_domestic_leg_frequency(terms.domestic_leg_frequency)
          .with_foreign_leg_frequency(terms.foreign_leg_frequency)
          .with_side(position.side);
  // One optional spread is enough because only one leg floats; when it is absent the setter is not
  // called at all.
  if (terms.spread) builder = builder.with_spread(*terms.spread);
  return FixFloatCrossCurrencySwapTrade<T>(builder.build(), domestic, foreign, position.trade_date, position.side);
}

// The note's spread is passed unconditionally, and no day counter or compounding is read from its
// terms, so no RateDefinition is made in this function. The amount follows the swap's rule: the
// position's `notional` if set, otherwise the note's own.
template <Scalar T>
FloatingRateNoteTrade<T> floating_rate_note_position(const FloatingRateNoteTerms& terms,
                                                     const TradePositionTerms& position) {
  const double notional = position.notional.value_or(terms.notional);
  const MakeFloatingRateNote<T> builder = MakeFloatingRateNote<T>()
                                              .with_identifier(terms.identifier)
                                              .with_notional(notional)
                                              .with_spread(terms.spread)
                                              .with_forward_index(terms.forward_index)
                                              .with_start_date(terms.start_date)
                                              .with_maturity_date(terms.maturity_date)
                                              .with_currency(terms.currency)
                                              .with_payment_frequency(terms.payment_frequency)
                                              .with_payment_structure(terms.payment_structure)
                                              .with_side(position.side);
  return FloatingRateNoteTrade<T>(builder.build(), notional, position.trade_date, position.side);
}

// The deposit's rate needs its convention, so a RateDefinition is made as for the swap and can
// refuse the terms in the same way. No payment frequency is passed: the start and maturity dates
// are all the schedule data the builder gets.
template <Scalar T>
FixedRateDepositTrade<T> fixed_rate_deposit_position(const FixedRateDepositTerms& terms,
                                                     const TradePositionTerms& position) {
  const double notional = position.notional.value_or(terms.notional);
  MakeFixedRateDeposit<T> builder =
      MakeFixedRateDeposit<T>()
          .with_identifier(terms.identifier)
          .with_notional(notional)
          .with_rate(terms.rate)
          .with_rate_definition(RateDefinition(terms.day_counter, terms.compounding, terms.rate_frequency))
          .with_start_date(terms.start_date)
          .with_maturity_date(terms.maturity_date)
          .with_currency(terms.currency)
          .with_side(position.side);
  // Without a stored index the builder keeps its own default. This late addition is why the
  // builder is not const here, unlike the note's.
  if (terms.discount_index) builder = builder.with_discount_index(*terms.discount_index);
  return FixedRateDepositTrade<T>(builder.build(), notional, position.trade_date, position.side);
}

}  // namespace

// The entry points come in pairs, one per scalar. The terms type picks the overload, but the
// `Dual` and `double` results differ only in return type, which C++ cannot overload on, hence the
// two names. The templates above have internal linkage, so another scalar needs its own function
// here.
SwapTrade<Dual> build_trade_dual(const SwapTerms& terms, const TradePositionTerms& position) {
  return swap_position<Dual>(terms, position);
}
SwapTrade<double> build_trade(const SwapTerms& terms, const TradePositionTerms& position) {
  return swap_position<double>(terms, position);
}

BasisSwapTrade<Dual> build_trade_dual(const BasisSwapTerms& terms, const TradePositionTerms& position) {
  return basis_swap_position<Dual>(terms, position);
}
BasisSwapTrade<double> build_trade(const BasisSwapTerms& terms, const TradePositionTerms& position) {
  return basis_swap_position<double>(terms, position);
}

FloatFloatCrossCurrencySwapTrade<Dual> build_trade_dual(const CrossCurrencySwapTerms& terms,
                                                        const TradePositionTerms& position) {
  return cross_currency_swap_position<Dual>(terms, position);
}
FloatFloatCrossCurrencySwapTrade<double> build_trade(const CrossCurrencySwapTerms& terms,
                                                     const TradePositionTerms& position) {
  return cross_currency_swap_position<double>(terms, position);
}

FixFloatCrossCurrencySwapTrade<Dual> build_trade_dual(const FixFloatCrossCurrencySwapTerms& terms,
                                                      const TradePositionTerms& position) {
  return fix_float_cross_currency_swap_position<Dual>(terms, position);
}
FixFloatCrossCurrencySwapTrade<double> build_trade(const FixFloatCrossCurrencySwapTerms& terms,
                                                   const TradePositionTerms& position) {
  return fix_float_cross_currency_swap_position<double>(terms, position);
}

FloatingRateNoteTrade<Dual> build_trade_dual(const FloatingRateNoteTerms& terms, const TradePositionTerms& position) {
  return floating_rate_note_position<Dual>(terms, position);
}
FloatingRateNoteTrade<double> build_trade(const FloatingRateNoteTerms& terms, const TradePositionTerms& position) {
  return floating_rate_note_position<double>(terms, position);
}

FixedRateDepositTrade<Dual> build_trade_dual(const FixedRateDepositTerms& terms, const TradePositionTerms& position) {
  return fixed_rate_deposit_position<Dual>(terms, position);
}
FixedRateDepositTrade<double> build_trade(const FixedRateDepositTerms& terms, const TradePositionTerms& position) {
  return fixed_rate_deposit_position<double>(terms, position);
}

}  // namespace corvane
