// The valuation of caplets and floorlets, shared by the cap and caplet pricers, with the
// market data both state and the request and sensitivity steps they share. The forward F
// over the accrual period comes from the curve of the forward index, the volatility from
// that index's surface at the fixing date and the strike's key (strike_on_smile.hpp: the
// strike on a surface keyed by strike, its offset from F on one keyed by offset; a
// Relative(x) caplet, struck at F (1 + x), reads such a surface at F x), the discount factor from the curve
// the discount policy names. The surface's quotation decides the model: Black's formula
// on a lognormal surface, Bachelier's on a normal one, where any strike and forward are
// valid. Time to expiry runs from the evaluation date to the accrual start, so the value
// does not depend on when the position was traded. A short position is worth minus the
// long one, in value and in every sensitivity.
//
// A seasoned strip is valued as it stands on the evaluation date. A caplet paid before it
// is gone. On an index that fixes once per period (TermSOFR3m), a caplet fixed before it is
// a known amount, its stored fixing's excess over the strike; one fixing on it is that too
// once the fixing is stored. On an index compounding its overnight fixings (SOFR), a caplet
// whose period has begun pays the excess of its rate, the stored fixings since its start
// compounded and the forward curve's growth over the rest. A caplet starting on the
// evaluation date with no fixing yet is worth its excess at the forward: its option has no
// time left. Such amounts are discounted from the payment date; the surface is not read.
//
//   const double pv = value_black_caplets(cap.caplets(), cap, cap.market_index(), policy, notional, side, state);
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "ad/dual.hpp"
#include "context/market_data_request.hpp"
#include "discounting/discount_policy.hpp"
#include "instruments/discountable.hpp"
#include "instruments/rates/cap_floor.hpp"
#include "instruments/side.hpp"
#include "pricers/closedform/valuation_inputs.hpp"
#include "pricers/dated_pricer_state.hpp"
#include "rate_conventions/rate_definition.hpp"
#include "results/sensitivity_map.hpp"
#include "time/date.hpp"

namespace corvane {

// BlackCapState and BlackCapletState: the answer to the request, the evaluation date that
// starts every caplet's clock, and the AD price of the last successful valuation (empty
// before one) with the curves and surface it read.
class BlackCapletMarketState : public DatedPricerState {
 public:
  using DatedPricerState::DatedPricerState;

  const std::optional<Dual>& price() const { return price_; }
  const ValuationInputs& inputs() const { return inputs_; }
  void set_price(Dual price, ValuationInputs inputs) {
    price_ = price;
    inputs_ = std::move(inputs);
  }

 private:
  std::optional<Dual> price_;
  ValuationInputs inputs_;
};

class BlackCapState final : public BlackCapletMarketState {
 public:
  using BlackCapletMarketState::BlackCapletMarketState;
};

class BlackCapletState final : public BlackCapletMarketState {
 public:
  using BlackCapletMarketState::BlackCapletMarketState;
};

// Records sum over `caplets`, in order, of (P B) (tau N), B the call (caplet) or put
// (floorlet) of the surface's model and N negated for a PayShort position, on the calling
// thread's tape, emptied first, and keeps it in the state with the objects it read; only
// those go on the tape. The forward index's curve projects F, the discount index's curve
// gives P, and each discount factor is read once: adjacent caplets share their boundary
// date, and a payment on the accrual end reads the forward curve's factor when both
// curves are one. The strike is Absolute(x): x; Atm: F; Relative(x): F (1 + x); one that
// follows F carries F's sensitivities into the price and the volatility.
// `cap` names the cap a strip belongs to ("Cap SOFR-CAP") in the messages of its caplets;
// none for a caplet traded on its own.
// The policy's errors; InvalidValue "Index is not rate index"; the state's NotFound texts;
// for a caplet, before its curves are read: NotFound "{caplet} fixed on {date}, before the
// evaluation date {date}, and the fixing store holds no {index} fixing for that date: add
// it to the fixing store", NotFound "{caplet} has accrued {index} since {date}, and the
// fixing store holds no {index} fixing for {date}: add the {index} fixing of each business
// day from {date} to {date} to the fixing store", InvalidValue "{caplet} fixes on {date},
// not before the evaluation date {date}, though its accrual has started: give it a fixing
// date on or before {date}", {caplet} being "The caplet of {cap} from {start} to {end}" or
// "Caplet {identifier} from {start} to {end}" (floorlet alike); the curves' and the
// surface's errors; then the formula's: "strike must be positive" from Black's, the
// finiteness checks of either. After a failure the state keeps what it held before: no
// partial sum is stored.
double value_black_caplets(std::span<const CapletFloorlet> caplets, const Discountable& instrument,
                           const MarketIndex& forward_index, const DiscountPolicy* policy, double notional, Side side,
                           BlackCapletMarketState& state, const CapFloor* cap);

// The same value on plain doubles, bit for bit, with the same errors in the same order;
// nothing recorded and nothing kept in the state, the curves and the surface read through
// their plain lookups.
double plain_value_black_caplets(std::span<const CapletFloorlet> caplets, const Discountable& instrument,
                                 const MarketIndex& forward_index, const DiscountPolicy* policy, double notional,
                                 Side side, const BlackCapletMarketState& state, const CapFloor* cap);

// The index whose curve discounts `instrument`: the policy's answer, the forward index
// without one. The policy's errors pass through.
MarketIndex caplet_discount_index(const DiscountPolicy* policy, const Discountable& instrument,
                                  const MarketIndex& forward_index);

// The curve and surface of the forward index, then, under a policy, the curve of each
// index it lists and of the index it discounts `instrument` on, each not asked for yet; and
// the fixings the caplets not yet paid have fixed at, each optional: a term index's on each
// fixing date up to the evaluation date, an index compounding overnight fixings its
// business days from each begun period's start to the day before the evaluation date.
MarketDataRequest black_caplet_market_data_request(const DiscountPolicy* policy, const Discountable& instrument,
                                                   const MarketIndex& forward_index,
                                                   std::span<const CapletFloorlet> caplets, Date evaluation_date);

// Sweeps back once from the state's price and gives d(price)/d(input) for the pillars
// of the discount curve, of the forward curve when it is another, and the nodes of the
// surface, one entry per label. Unexpected "State does not contain price after value
// computation." without a price; NodeNotIndexed for a price off the tape.
SensitivityMap black_caplet_sweep(const BlackCapletMarketState& state);

}  // namespace corvane
