// The Python objects behind the trade classes and `Trade`: the core terms record of each
// product with the instrument part every product shares (identifier and thread binding).
// Terms are plain values fixed at construction; nothing is built until a position is
// requested. The native road reads them like this, under the object's thread check:
//
//   if (const auto* swap = held<TradeTermsHolder<SwapTerms>>(instrument)) {
//     const SwapTerms terms = read_terms(*swap, "Swap");
//     SwapTrade<Dual> position = build_trade_dual(terms, trade->terms);
//   }
#pragma once

#include <pybind11/pytypes.h>

#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "extension/extension_holders.hpp"
#include "instruments/fixedincome/bond_pricing_anchor.hpp"
#include "instruments/trade_position_terms.hpp"
#include "lib/thread_bound.hpp"
#include "rate_conventions/compounding.hpp"
#include "rate_conventions/rate_definition.hpp"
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
  // Where the native road keeps the position it builds.
  std::shared_ptr<const NativePosition>& slot() { return position_; }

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

// The Python object behind a trade class: the instrument part (identifier and thread
// binding), the product's terms and, for a class that takes a fixed rate's convention as
// three arguments, that convention. Copy the terms under `bound.read(class name)`. Each
// class binds the holder of its own terms record, so the terms record alone says which
// holder an object of a product's class has.
template <class Terms>
struct TradeTermsHolder : InstrumentHolder {
  Terms terms;
  std::optional<RateConvention> rate;
};

// A copy of the terms of a thread-bound holder, taken after the thread check and under
// shared access: a WrongThreadError from another thread, a BorrowError while the object
// is held exclusively. A rate convention joins the terms here, as their rate definition:
// a convention the definition refuses is its CvError.
template <class Holder>
auto read_terms(const Holder& holder, std::string_view class_name) {
  const auto access = holder.bound.read(class_name);
  auto terms = holder.terms;
  if constexpr (requires { terms.rate_definition; }) {
    if (holder.rate) terms.rate_definition = holder.rate->definition();
  }
  return terms;
}

}  // namespace corvane
