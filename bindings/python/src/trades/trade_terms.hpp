// The contract terms each Python trade class of the swap family stores, the position a
// `Trade` holds, and the builders that turn both into a core position when a caller asks
// for one. Terms are plain values fixed at construction; nothing is built until a position
// is requested, so every request builds afresh from the same terms.
//
//   SwapTrade<Dual> position = build_trade_dual(swap_terms, trade_terms);  // CvError on a bad contract
#pragma once

#include <optional>
#include <string>

#include "instruments/side.hpp"
#include "currencies/currency.hpp"
#include "indices/market_index.hpp"
#include "instruments/cashflows/payment_structure.hpp"
#include "instruments/fixedincome/bond_pricing_anchor.hpp"
#include "instruments/fixedincome/fixed_rate_deposit.hpp"
#include "instruments/fixedincome/floating_rate_note.hpp"
#include "instruments/rates/basis_swap.hpp"
#include "instruments/rates/fix_float_cross_currency_swap.hpp"
#include "instruments/rates/float_float_cross_currency_swap.hpp"
#include "instruments/rates/swap.hpp"
#include "rates/conventions/compounding.hpp"
#include "time/conventions.hpp"
#include "time/date.hpp"
#include "time/day_counter.hpp"

namespace corvane {

// What a `Trade` position holds besides its instrument. Every amount present is finite
// and not negative (checked by the Trade constructor): the side carries the direction.
struct TradePositionTerms {
  Date trade_date;
  Side side = Side::LongReceive;
  std::optional<double> notional;
  std::optional<double> domestic_notional;
  std::optional<double> foreign_notional;
  double num_contracts = 1.0;
  std::optional<BondPricingAnchor> pricing_anchor;  // validated
  std::optional<Date> settlement_date;
  std::optional<DayCounter> spread_day_counter;
};

struct SwapTerms {
  std::string identifier;
  Date start_date;
  Date maturity_date;
  double notional = 0.0;
  double fixed_rate = 0.0;
  Currency currency{};
  MarketIndex market_index;
  std::optional<double> spread;
  DayCounter day_counter{DayCounter::Actual360};
  Compounding compounding = Compounding::Simple;
  Frequency rate_frequency = Frequency::Semiannual;
  Frequency fixed_leg_frequency = Frequency::Semiannual;
  Frequency floating_leg_frequency = Frequency::Semiannual;
};

struct BasisSwapTerms {
  std::string identifier;
  Date start_date;
  Date maturity_date;
  double notional = 0.0;
  Currency currency{};
  MarketIndex pay_market_index;
  MarketIndex receive_market_index;
  std::optional<double> pay_spread;
  std::optional<double> receive_spread;
  Frequency pay_leg_frequency = Frequency::Quarterly;
  Frequency receive_leg_frequency = Frequency::Quarterly;
};

struct CrossCurrencySwapTerms {
  std::string identifier;
  Date start_date;
  Date maturity_date;
  double domestic_notional = 0.0;
  double foreign_notional = 0.0;
  Currency domestic_currency{};
  Currency foreign_currency{};
  MarketIndex domestic_market_index;
  MarketIndex foreign_market_index;
  double domestic_spread = 0.0;
  double foreign_spread = 0.0;
  Frequency domestic_leg_frequency = Frequency::Semiannual;
  Frequency foreign_leg_frequency = Frequency::Semiannual;
};

struct FixFloatCrossCurrencySwapTerms {
  std::string identifier;
  Date start_date;
  Date maturity_date;
  double domestic_notional = 0.0;
  double foreign_notional = 0.0;
  double fixed_rate = 0.0;
  Currency domestic_currency{};
  Currency foreign_currency{};
  MarketIndex floating_index;
  std::optional<double> spread;
  DayCounter day_counter{DayCounter::Actual360};
  Compounding compounding = Compounding::Simple;
  Frequency rate_frequency = Frequency::Semiannual;
  Frequency domestic_leg_frequency = Frequency::Semiannual;
  Frequency foreign_leg_frequency = Frequency::Semiannual;
};

struct FloatingRateNoteTerms {
  std::string identifier;
  Date start_date;
  Date maturity_date;
  double notional = 0.0;
  double spread = 0.0;
  Currency currency{};
  MarketIndex forward_index;
  Frequency payment_frequency = Frequency::Quarterly;
  PaymentStructure payment_structure = PaymentStructure::Bullet;
};

struct FixedRateDepositTerms {
  std::string identifier;
  Date start_date;
  Date maturity_date;
  double notional = 0.0;
  double rate = 0.0;
  Currency currency{};
  std::optional<MarketIndex> discount_index;
  DayCounter day_counter{DayCounter::Actual360};
  Compounding compounding = Compounding::Simple;
  Frequency rate_frequency = Frequency::Annual;
};

// The core position of a contract held by `position`: the position's side, its amounts
// where given (the contract's otherwise) and its trade date. A contract the core builder
// refuses, or an amount the core position refuses (a zero notional), is the core CvError.
// Over Dual the builders make their rates tape leaves while the thread records.
SwapTrade<Dual> build_trade_dual(const SwapTerms& terms, const TradePositionTerms& position);
SwapTrade<double> build_trade(const SwapTerms& terms, const TradePositionTerms& position);
BasisSwapTrade<Dual> build_trade_dual(const BasisSwapTerms& terms, const TradePositionTerms& position);
BasisSwapTrade<double> build_trade(const BasisSwapTerms& terms, const TradePositionTerms& position);
FloatFloatCrossCurrencySwapTrade<Dual> build_trade_dual(const CrossCurrencySwapTerms& terms,
                                                        const TradePositionTerms& position);
FloatFloatCrossCurrencySwapTrade<double> build_trade(const CrossCurrencySwapTerms& terms,
                                                     const TradePositionTerms& position);
FixFloatCrossCurrencySwapTrade<Dual> build_trade_dual(const FixFloatCrossCurrencySwapTerms& terms,
                                                      const TradePositionTerms& position);
FixFloatCrossCurrencySwapTrade<double> build_trade(const FixFloatCrossCurrencySwapTerms& terms,
                                                   const TradePositionTerms& position);
FloatingRateNoteTrade<Dual> build_trade_dual(const FloatingRateNoteTerms& terms, const TradePositionTerms& position);
FloatingRateNoteTrade<double> build_trade(const FloatingRateNoteTerms& terms, const TradePositionTerms& position);
FixedRateDepositTrade<Dual> build_trade_dual(const FixedRateDepositTerms& terms, const TradePositionTerms& position);
FixedRateDepositTrade<double> build_trade(const FixedRateDepositTerms& terms, const TradePositionTerms& position);

}  // namespace corvane
