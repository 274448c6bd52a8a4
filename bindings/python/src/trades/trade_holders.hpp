// The Python objects behind the trade classes and `Trade`: the core terms record of each
// product with the instrument part every product shares (identifier and thread binding).
// Terms are plain values fixed at construction; nothing is built until a position is
// requested. The native road reads them like this, under the object's thread check:
//
//   if (const SwapHolder* swap = held<SwapHolder>(instrument)) {
//     const SwapTerms terms = read_terms(*swap, "Swap");
//     SwapTrade<Dual> position = build_trade_dual(terms, trade->terms);
//   }
#pragma once

#include <pybind11/pytypes.h>

#include <memory>
#include <string_view>
#include <utility>

#include "extension/extension_holders.hpp"
#include "instruments/credit/credit_default_swap_terms.hpp"
#include "instruments/equity/equity_european_option_terms.hpp"
#include "instruments/equity/equity_forward_terms.hpp"
#include "instruments/fixedincome/bond_pricing_anchor.hpp"
#include "instruments/fixedincome/fixed_rate_bond_terms.hpp"
#include "instruments/fixedincome/fixed_rate_deposit_terms.hpp"
#include "instruments/fixedincome/floating_rate_note_terms.hpp"
#include "instruments/fixedincome/stepped_coupon_bond_terms.hpp"
#include "instruments/fx/fx_european_option_terms.hpp"
#include "instruments/fx/fx_forward_terms.hpp"
#include "instruments/rates/basis_swap_terms.hpp"
#include "instruments/rates/cap_floor_terms.hpp"
#include "instruments/rates/caplet_floorlet_terms.hpp"
#include "instruments/rates/fix_float_cross_currency_swap_terms.hpp"
#include "instruments/rates/float_float_cross_currency_swap_terms.hpp"
#include "instruments/rates/rate_futures_terms.hpp"
#include "instruments/rates/swap_terms.hpp"
#include "instruments/rates/swaption_terms.hpp"
#include "instruments/trade_position_terms.hpp"
#include "lib/thread_bound.hpp"
#include "rates/conventions/compounding.hpp"
#include "rates/conventions/rate_definition.hpp"
#include "time/conventions.hpp"
#include "time/day_counter.hpp"

namespace corvane {

struct NativePosition;

// The core position the native road built for a Trade, kept for its later evaluations: a
// Trade and the instruments it may hold never change once made. A copied or moved-from
// holder starts empty, so no two Trades ever share one position (pricing stores fixings
// in it).
class KeptNativePosition {
 public:
  KeptNativePosition() = default;
  KeptNativePosition(const KeptNativePosition&) {}
  KeptNativePosition(KeptNativePosition&& other) noexcept : position_(std::move(other.position_)) {}
  KeptNativePosition& operator=(const KeptNativePosition&) {
    position_.reset();
    return *this;
  }
  KeptNativePosition& operator=(KeptNativePosition&& other) noexcept {
    position_ = std::move(other.position_);
    return *this;
  }

  // Null until one is kept.
  std::shared_ptr<const NativePosition> get() const { return position_; }
  void keep(std::shared_ptr<const NativePosition> position) { position_ = std::move(position); }

 private:
  std::shared_ptr<const NativePosition> position_;
};

// The Python object behind `Trade`: the instrument is any Python object, held by reference.
// Read the terms under `bound.read("Trade")`: a Trade belongs to the thread that made it.
// The kept position is read and written only on that thread, by the native road, which
// runs no Python code while it prices it.
struct TradeHolder {
  pybind11::object instrument;
  TradePositionTerms terms;
  ThreadBound bound;
  mutable KeptNativePosition native_position;
};

// The Python object behind `BondPricingAnchor`: one anchor, unchecked until it is taken.
struct BondPricingAnchorHolder {
  BondPricingAnchor value;
};

// A rate convention as the Python classes take it, three arguments where the core builders
// take one RateDefinition. It becomes that definition only when a position is built, so a
// pairing the definition refuses (Compounded with NoFrequency) is an error of pricing, not
// of construction.
struct RateConvention {
  DayCounter day_counter;
  Compounding compounding;
  Frequency frequency;

  RateDefinition definition() const { return RateDefinition(day_counter, compounding, frequency); }
};

// The Python objects behind the trade classes: the instrument part (identifier and thread
// binding), the product's terms and, for a fixed rate, its convention. Copy the terms
// under `bound.read(class name)`.
struct SwapHolder : InstrumentHolder {
  SwapTerms terms;
  RateConvention rate;
};
struct BasisSwapHolder : InstrumentHolder {
  BasisSwapTerms terms;
};
struct CrossCurrencySwapHolder : InstrumentHolder {
  FloatFloatCrossCurrencySwapTerms terms;
};
struct FixFloatCrossCurrencySwapHolder : InstrumentHolder {
  FixFloatCrossCurrencySwapTerms terms;
  RateConvention rate;
};
struct FixedRateBondHolder : InstrumentHolder {
  FixedRateBondTerms terms;
  RateConvention rate;
};
struct SteppedCouponBondHolder : InstrumentHolder {
  SteppedCouponBondTerms terms;
};
struct FloatingRateNoteHolder : InstrumentHolder {
  FloatingRateNoteTerms terms;
};
struct FixedRateDepositHolder : InstrumentHolder {
  FixedRateDepositTerms terms;
  RateConvention rate;
};
// `terms.notional` is the contract notional; the core swaption is built on a unit one.
struct EuropeanSwaptionHolder : InstrumentHolder {
  SwaptionTerms terms;
  RateConvention rate;
};
struct FxForwardHolder : InstrumentHolder {
  FxForwardTerms terms;
};
struct FxOptionHolder : InstrumentHolder {
  FxEuropeanOptionTerms terms;
};
struct EquityForwardHolder : InstrumentHolder {
  EquityForwardTerms terms;
};
struct EquityOptionHolder : InstrumentHolder {
  EquityEuropeanOptionTerms terms;
};

struct CreditDefaultSwapHolder : InstrumentHolder {
  CreditDefaultSwapTerms terms;
};
struct CapFloorHolder : InstrumentHolder {
  CapFloorTerms terms;
};
struct CapletFloorletHolder : InstrumentHolder {
  CapletFloorletTerms terms;
};
struct RateFuturesHolder : InstrumentHolder {
  RateFuturesTerms terms;
};

// A copy of the terms of a thread-bound holder, taken after the thread check and under
// shared access: a WrongThreadError from another thread, a BorrowError while the object
// is held exclusively. A rate convention joins the terms here, as their rate definition:
// a convention the definition refuses is its CvError.
template <class Holder>
auto read_terms(const Holder& holder, std::string_view class_name) {
  const auto access = holder.bound.read(class_name);
  auto terms = holder.terms;
  if constexpr (requires { holder.rate; }) terms.rate_definition = holder.rate.definition();
  return terms;
}

}  // namespace corvane
