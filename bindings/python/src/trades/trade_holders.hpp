// The Python objects behind the trade classes and `Trade`: the terms of trade_terms.hpp
// with the instrument part every product shares (identifier and thread binding). The
// native road reads them like this, under the object's thread check:
//
//   if (const SwapHolder* swap = held<SwapHolder>(instrument)) {
//     const SwapTerms terms = read_terms(*swap, "Swap");
//     SwapTrade<Dual> position = build_trade_dual(terms, read_terms(*trade, "Trade"));
//   }
#pragma once

#include <pybind11/pytypes.h>

#include <string_view>

#include "extension/extension_holders.hpp"
#include "lib/thread_bound.hpp"
#include "trades/trade_terms.hpp"

namespace corvane {

// The Python object behind `Trade`: the instrument is any Python object, held by reference.
// Read the terms under `bound.read("Trade")`: a Trade belongs to the thread that made it.
struct TradeHolder {
  pybind11::object instrument;
  TradePositionTerms terms;
  ThreadBound bound;
};

// The Python object behind `BondPricingAnchor`: one anchor, unchecked until it is taken.
struct BondPricingAnchorHolder {
  BondPricingAnchor value;
};

// The Python objects behind the trade classes: the instrument part (identifier and thread
// binding) and one set of terms. Copy the terms under `bound.read(class name)`.
struct SwapHolder : InstrumentHolder {
  SwapTerms terms;
};
struct BasisSwapHolder : InstrumentHolder {
  BasisSwapTerms terms;
};
struct CrossCurrencySwapHolder : InstrumentHolder {
  CrossCurrencySwapTerms terms;
};
struct FixFloatCrossCurrencySwapHolder : InstrumentHolder {
  FixFloatCrossCurrencySwapTerms terms;
};
struct FloatingRateNoteHolder : InstrumentHolder {
  FloatingRateNoteTerms terms;
};
struct FixedRateDepositHolder : InstrumentHolder {
  FixedRateDepositTerms terms;
};

// A copy of the terms of a thread-bound holder, taken after the thread check and under
// shared access: the panic exception from another thread, a BorrowError while the object
// is held exclusively.
template <class Holder>
auto read_terms(const Holder& holder, std::string_view class_name) {
  const auto access = holder.bound.read(class_name);
  return holder.terms;
}

}  // namespace corvane
