// The C++ objects behind the market-data classes QuoteStore, FixingStore, FxStore and
// Scenario: each holds one core value, which a pricing context copies when it is built.
//
//   if (const QuoteStoreHolder* quotes = held<QuoteStoreHolder>(obj)) context_quotes = quotes->value;
#pragma once

#include "quotes/fixing_store.hpp"
#include "quotes/fx_store.hpp"
#include "quotes/quote_store.hpp"
#include "quotes/scenario.hpp"

namespace corvane {

struct QuoteStoreHolder {
  QuoteStore value;
};

struct FixingStoreHolder {
  FixingStore value;
};

// Plain rates only: the Python object outlives every tape, so nothing here refers to one.
struct FxStoreHolder {
  FxStore value;
};

struct ScenarioHolder {
  Scenario value;
};

}  // namespace corvane
