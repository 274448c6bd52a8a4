// The core position of a product held in a trade: the product's terms record built over
// double or Dual, with the position's side, its amounts where given (the contract's
// otherwise) and its trade date. The native pricing road builds one afresh from the same
// terms on every evaluation.
//
//   SwapTrade<Dual> position = build_trade_dual(swap_terms, held);  // CvError on a bad contract
#pragma once

#include "ad/dual.hpp"
#include "instruments/fixedincome/fixed_rate_bond.hpp"
#include "instruments/fixedincome/fixed_rate_bond_terms.hpp"
#include "instruments/equity/equity_european_option.hpp"
#include "instruments/equity/equity_european_option_terms.hpp"
#include "instruments/equity/equity_forward.hpp"
#include "instruments/equity/equity_forward_terms.hpp"
#include "instruments/fixedincome/fixed_rate_deposit.hpp"
#include "instruments/fixedincome/fixed_rate_deposit_terms.hpp"
#include "instruments/fixedincome/floating_rate_note.hpp"
#include "instruments/fixedincome/floating_rate_note_terms.hpp"
#include "instruments/fx/fx_european_option.hpp"
#include "instruments/fx/fx_european_option_terms.hpp"
#include "instruments/fx/fx_forward.hpp"
#include "instruments/fx/fx_forward_terms.hpp"
#include "instruments/rates/basis_swap.hpp"
#include "instruments/rates/basis_swap_terms.hpp"
#include "instruments/rates/fix_float_cross_currency_swap.hpp"
#include "instruments/rates/fix_float_cross_currency_swap_terms.hpp"
#include "instruments/rates/float_float_cross_currency_swap.hpp"
#include "instruments/rates/float_float_cross_currency_swap_terms.hpp"
#include "instruments/rates/european_swaption.hpp"
#include "instruments/rates/swaption_terms.hpp"
#include "instruments/rates/swap.hpp"
#include "instruments/rates/swap_terms.hpp"
#include "instruments/trade_position_terms.hpp"
#include "instruments/credit/credit_default_swap.hpp"
#include "instruments/credit/credit_default_swap_terms.hpp"
#include "instruments/rates/cap_floor.hpp"
#include "instruments/rates/cap_floor_terms.hpp"
#include "instruments/rates/caplet_floorlet_terms.hpp"
#include "instruments/rates/rate_futures.hpp"
#include "instruments/rates/rate_futures_terms.hpp"

namespace corvane {

// The position's side replaces the terms' own. A one-notional product takes the position's
// `notional`; a cross-currency swap only its two leg amounts, since one notional means
// nothing for a contract with one per currency. A contract the builder refuses, or an
// amount the position refuses (a zero notional), is the builder's or the position's
// CvError. Over Dual the builders make their rates tape leaves while the thread records.
SwapTrade<Dual> build_trade_dual(const SwapTerms& terms, const TradePositionTerms& position);
SwapTrade<double> build_trade(const SwapTerms& terms, const TradePositionTerms& position);
BasisSwapTrade<Dual> build_trade_dual(const BasisSwapTerms& terms, const TradePositionTerms& position);
BasisSwapTrade<double> build_trade(const BasisSwapTerms& terms, const TradePositionTerms& position);
FloatFloatCrossCurrencySwapTrade<Dual> build_trade_dual(const FloatFloatCrossCurrencySwapTerms& terms,
                                                        const TradePositionTerms& position);
FloatFloatCrossCurrencySwapTrade<double> build_trade(const FloatFloatCrossCurrencySwapTerms& terms,
                                                     const TradePositionTerms& position);
FixFloatCrossCurrencySwapTrade<Dual> build_trade_dual(const FixFloatCrossCurrencySwapTerms& terms,
                                                      const TradePositionTerms& position);
FixFloatCrossCurrencySwapTrade<double> build_trade(const FixFloatCrossCurrencySwapTerms& terms,
                                                   const TradePositionTerms& position);
FloatingRateNoteTrade<Dual> build_trade_dual(const FloatingRateNoteTerms& terms, const TradePositionTerms& position);
FloatingRateNoteTrade<double> build_trade(const FloatingRateNoteTerms& terms, const TradePositionTerms& position);
FixedRateDepositTrade<Dual> build_trade_dual(const FixedRateDepositTerms& terms, const TradePositionTerms& position);
FixedRateDepositTrade<double> build_trade(const FixedRateDepositTerms& terms, const TradePositionTerms& position);
// The swaption itself is always built on a unit notional: the position alone carries the
// size, its own notional when given, else the contract's.
EuropeanSwaptionTrade build_trade_dual(const SwaptionTerms& terms, const TradePositionTerms& position);

// A bond is held to a pricing anchor, which the position must carry. The bond alone, on
// the position's notional where it gives one (a bond has no side of its own):
FixedRateBond<Dual> build_bond_dual(const FixedRateBondTerms& terms, const TradePositionTerms& position);
// and held, with the position's anchor, settlement date and spread day counter. The
// builder's errors come first; then ValueNotSet "Bond pricing anchor" without an anchor.
FixedRateBondTrade<Dual> build_trade_dual(const FixedRateBondTerms& terms, const TradePositionTerms& position);

// The FX and equity products carry no amount of their own: the position's notional, 1.0
// when it gives none; an FX option's pair is its two currencies unless its terms name one
// (equal currencies make no pair: FxPair's CvError). The equity option is assembled from its terms without a builder
// (its pricer refuses a strike or expiry it cannot price); every other one is built by its
// builder, whose CvErrors pass through.
FxForwardTrade build_trade(const FxForwardTerms& terms, const TradePositionTerms& position);
FxEuropeanOptionTrade build_trade(const FxEuropeanOptionTerms& terms, const TradePositionTerms& position);
EquityForwardTrade build_trade(const EquityForwardTerms& terms, const TradePositionTerms& position);
EquityEuropeanOptionTrade build_trade(const EquityEuropeanOptionTerms& terms, const TradePositionTerms& position);

// The closed-form products are built over plain numbers only. A cap takes the position's
// notional, else its own; a caplet and a CDS the position's, else 1. Futures are sized by
// the position's number of contracts and ignore its notional.
CapFloorTrade build_trade(const CapFloorTerms& terms, const TradePositionTerms& position);
CapletFloorletTrade build_trade(const CapletFloorletTerms& terms, const TradePositionTerms& position);
CdsTrade build_trade(const CreditDefaultSwapTerms& terms, const TradePositionTerms& position);
RateFuturesTrade build_trade(const RateFuturesTerms& terms, const TradePositionTerms& position);

}  // namespace corvane
