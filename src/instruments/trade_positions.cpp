// No calendar is added here: a terms record without one builds the unadjusted schedules
// its product's builder makes.
#include "instruments/trade_positions.hpp"

#include <optional>
#include <utility>

#include "instruments/fixedincome/make_fixed_rate_bond.hpp"
#include "instruments/equity/make_equity_forward.hpp"
#include "instruments/fixedincome/make_fixed_rate_deposit.hpp"
#include "instruments/fixedincome/make_floating_rate_note.hpp"
#include "instruments/rates/make_basis_swap.hpp"
#include "instruments/rates/make_cap_floor.hpp"
#include "instruments/rates/make_rate_futures.hpp"
#include "instruments/rates/make_fix_float_cross_currency_swap.hpp"
#include "instruments/rates/make_float_float_cross_currency_swap.hpp"
#include "instruments/fx/make_fx_european_option.hpp"
#include "instruments/fx/make_fx_forward.hpp"
#include "instruments/rates/make_swap.hpp"
#include "instruments/rates/make_swaption.hpp"
#include "utils/cv_error.hpp"

namespace corvane {
namespace {

// The terms as the position holds them: its side, and its notional where it gives one.
// The builder reports a notional missing from both.
template <class Terms>
Terms held_terms(Terms terms, const TradePositionTerms& position) {
  // Tests whether a notional was given, not its value: a position notional of 0.0 still replaces a
  // contract's 1e6, while an empty one leaves the contract's in place.
  if (position.notional) terms.notional = position.notional;
  // Overwritten without a test because a position has a side even when nobody set one (LongReceive
  // by default), so a PayShort given only in the terms does not survive.
  terms.side = position.side;
  return terms;
}

// Each currency's amount is replaced on its own: a position giving just a domestic 10e6 over terms
// of 8e6 and 9e6 yields 10e6 domestic against the terms' 9e6 foreign. The position's single
// notional is not read.
template <class Terms>
Terms held_cross_currency_terms(Terms terms, const TradePositionTerms& position) {
  if (position.domestic_notional) terms.domestic_notional = position.domestic_notional;
  if (position.foreign_notional) terms.foreign_notional = position.foreign_notional;
  terms.side = position.side;
  return terms;
}

// build() has checked that the held terms carry their notionals.
template <class Builder, class Terms>
auto position_of(const Terms& terms, const TradePositionTerms& position) {
  const Terms held = held_terms(terms, position);
  auto instrument = Builder(held).build();
  // The amount is read from the held terms, not from the position, so builder and position get the
  // same number whichever record supplied it.
  return Position<decltype(instrument)>(std::move(instrument), *held.notional, position.trade_date, position.side);
}

// Builder fixes the number type and, through decltype, the type of the position returned; both leg
// amounts go to the builder and again to the position.
template <class Builder, class Terms>
auto cross_currency_position_of(const Terms& terms, const TradePositionTerms& position) {
  const Terms held = held_cross_currency_terms(terms, position);
  auto instrument = Builder(held).build();
  return CrossCurrencySwapPosition<decltype(instrument)>(std::move(instrument), *held.domestic_notional,
                                                         *held.foreign_notional, position.trade_date, position.side);
}

}  // namespace

// The Dual and double versions need different names, as C++ cannot overload on the return type
// alone. The builder's template argument picks the number type.
SwapTrade<Dual> build_trade_dual(const SwapTerms& terms, const TradePositionTerms& position) {
  return position_of<MakeSwap<Dual>>(terms, position);
}
SwapTrade<double> build_trade(const SwapTerms& terms, const TradePositionTerms& position) {
  return position_of<MakeSwap<double>>(terms, position);
}

BasisSwapTrade<Dual> build_trade_dual(const BasisSwapTerms& terms, const TradePositionTerms& position) {
  return position_of<MakeBasisSwap<Dual>>(terms, position);
}
BasisSwapTrade<double> build_trade(const BasisSwapTerms& terms, const TradePositionTerms& position) {
  return position_of<MakeBasisSwap<double>>(terms, position);
}

// Goes through the two-amount helper, which does not compile for a terms type without
// domestic_notional and foreign_notional.
FloatFloatCrossCurrencySwapTrade<Dual> build_trade_dual(const FloatFloatCrossCurrencySwapTerms& terms,
                                                        const TradePositionTerms& position) {
  return cross_currency_position_of<MakeFloatFloatCrossCurrencySwap<Dual>>(terms, position);
}
FloatFloatCrossCurrencySwapTrade<double> build_trade(const FloatFloatCrossCurrencySwapTerms& terms,
                                                     const TradePositionTerms& position) {
  return cross_currency_position_of<MakeFloatFloatCrossCurrencySwap<double>>(terms, position);
}

FixFloatCrossCurrencySwapTrade<Dual> build_trade_dual(const FixFloatCrossCurrencySwapTerms& terms,
                                                      const TradePositionTerms& position) {
  return cross_currency_position_of<MakeFixFloatCrossCurrencySwap<Dual>>(terms, position);
}
FixFloatCrossCurrencySwapTrade<double> build_trade(const FixFloatCrossCurrencySwapTerms& terms,
                                                   const TradePositionTerms& position) {
  return cross_currency_position_of<MakeFixFloatCrossCurrencySwap<double>>(terms, position);
}

FloatingRateNoteTrade<Dual> build_trade_dual(const FloatingRateNoteTerms& terms, const TradePositionTerms& position) {
  return position_of<MakeFloatingRateNote<Dual>>(terms, position);
}
FloatingRateNoteTrade<double> build_trade(const FloatingRateNoteTerms& terms, const TradePositionTerms& position) {
  return position_of<MakeFloatingRateNote<double>>(terms, position);
}

FixedRateDepositTrade<Dual> build_trade_dual(const FixedRateDepositTerms& terms, const TradePositionTerms& position) {
  return position_of<MakeFixedRateDeposit<Dual>>(terms, position);
}
FixedRateDepositTrade<double> build_trade(const FixedRateDepositTerms& terms, const TradePositionTerms& position) {
  return position_of<MakeFixedRateDeposit<double>>(terms, position);
}

FixedRateBond<Dual> build_bond_dual(const FixedRateBondTerms& terms, const TradePositionTerms& position) {
  FixedRateBondTerms held = terms;
  // The replacement has to precede build(), since the bond is returned bare, with no position
  // around it to carry a size.
  if (position.notional) held.notional = position.notional;
  return MakeFixedRateBond<Dual>(std::move(held)).build();
}

FixedRateBondTrade<Dual> build_trade_dual(const FixedRateBondTerms& terms, const TradePositionTerms& position) {
  FixedRateBond<Dual> bond = build_bond_dual(terms, position);
  // Must precede the dereference of the anchor below, which is undefined on an empty optional.
  if (!position.pricing_anchor) throw CvError::value_not_set("Bond pricing anchor");
  // build() has checked that the held terms carry a notional.
  const double notional = position.notional.value_or(*terms.notional);
  return FixedRateBondTrade<Dual>(std::move(bond), *position.pricing_anchor, notional, position.trade_date,
                                  position.settlement_date, position.side, position.spread_day_counter);
}

EuropeanSwaptionTrade build_trade_dual(const SwaptionTerms& terms, const TradePositionTerms& position) {
  // Settled here rather than by the builder: once the unit notional is written into the copy, the
  // builder could no longer notice that both records lack one.
  const std::optional<double> notional = position.notional ? position.notional : terms.notional;
  if (!notional) throw CvError::value_not_set("Notional");
  SwaptionTerms unit = terms;
  // With 2e6 in the terms and 5e6 in the position, the swaption is built on 1.0 and the position
  // holds 5e6; leaving 2e6 in the contract would put a size in both.
  unit.notional = 1.0;
  return EuropeanSwaptionTrade(MakeSwaption(std::move(unit)).build(), *notional, position.trade_date, position.side);
}

FxForwardTrade build_trade(const FxForwardTerms& terms, const TradePositionTerms& position) {
  return {MakeFxForward(terms).build(), position.notional.value_or(1.0), position.trade_date, position.side};
}

FxEuropeanOptionTrade build_trade(const FxEuropeanOptionTerms& terms, const TradePositionTerms& position) {
  // Copied because the pair may be filled in below. With just one of the currencies set no pair is
  // formed, and the builder gets the terms without it.
  FxEuropeanOptionTerms held = terms;
  // The pair is the option's two currencies, base first, unless the terms name one.
  if (!held.fx_pair && held.base_currency && held.quote_currency) {
    held.fx_pair = FxPair(*held.base_currency, *held.quote_currency);
  }
  return {MakeFxEuropeanOption(held).build(), position.notional.value_or(1.0), position.trade_date, position.side};
}

EquityForwardTrade build_trade(const EquityForwardTerms& terms, const TradePositionTerms& position) {
  return {MakeEquityForward(terms).build(), position.notional.value_or(1.0), position.trade_date, position.side};
}

EquityEuropeanOptionTrade build_trade(const EquityEuropeanOptionTerms& terms, const TradePositionTerms& position) {
  // With no builder to report gaps, each required field is tested before it is dereferenced; the
  // first one missing in this order is the one named in the error.
  if (!terms.identifier) throw CvError::value_not_set("Identifier");
  if (!terms.market_index) throw CvError::value_not_set("Market index");
  if (!terms.expiry_date) throw CvError::value_not_set("Expiry date");
  if (!terms.strike) throw CvError::value_not_set("Strike");
  if (!terms.option_type) throw CvError::value_not_set("Option type");
  // Day counter and currency are the only fields defaulted: terms without them give a USD option
  // on Actual360.
  EquityEuropeanOption option(*terms.strike, *terms.identifier, *terms.market_index, *terms.expiry_date,
                              *terms.option_type, terms.day_counter.value_or(DayCounter::Actual360),
                              terms.currency.value_or(Currency::USD));
  return {std::move(option), position.notional.value_or(1.0), position.trade_date, position.side};
}

CapFloorTrade build_trade(const CapFloorTerms& terms, const TradePositionTerms& position) {
  CapFloorTerms held = terms;
  // The amount goes to both cap and position: a position's 3e6 over the cap's own 1e6 gives a cap
  // built from 3e6 and held at 3e6.
  if (position.notional) held.notional = position.notional;
  CapFloor cap = MakeCapFloor(held).build();
  return {std::move(cap), *held.notional, position.trade_date, position.side};
}

CapletFloorletTrade build_trade(const CapletFloorletTerms& terms, const TradePositionTerms& position) {
  // caplet() works from the terms alone, so the position's notional is not passed into it and only
  // sizes the trade.
  return {terms.caplet(), position.notional.value_or(1.0), position.trade_date, position.side};
}

CdsTrade build_trade(const CreditDefaultSwapTerms& terms, const TradePositionTerms& position) {
  return {terms.credit_default_swap(), position.notional.value_or(1.0), position.trade_date, position.side};
}

RateFuturesTrade build_trade(const RateFuturesTerms& terms, const TradePositionTerms& position) {
  // num_contracts defaults to 1.0, so a position giving just a notional of 5e6 holds one contract.
  // A count of 0 throws from RateFuturesTrade, after the contract has been built.
  return {MakeRateFutures(terms).build(), position.num_contracts, position.trade_date, position.side};
}

}  // namespace corvane
