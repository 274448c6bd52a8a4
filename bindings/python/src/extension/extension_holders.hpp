// The C++ objects behind the subclassable extension classes Instrument, Pricer and
// MarketDataProvider. The built-in trade classes derive from Instrument: their holders
// derive from InstrumentHolder and set its identifier, so `identifier` and the thread
// binding work the same on every product.
//
//   template <class Terms> struct TradeTermsHolder : InstrumentHolder { Terms terms; ... };
//   py::class_<TradeTermsHolder<SwapTerms>, InstrumentHolder>
#pragma once

#include <pybind11/pytypes.h>

#include <string>

#include "lib/thread_bound.hpp"

namespace corvane {

struct InstrumentHolder {
  std::string identifier;
  ThreadBound bound;
};

// The policy is any Python object the user's pricer wants to keep; the library never reads it.
struct PricerHolder {
  pybind11::object discount_policy;
  ThreadBound bound;
};

struct MarketDataProviderHolder {
  ThreadBound bound;
};

}  // namespace corvane
