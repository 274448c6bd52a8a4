// Where the market says in which currency it holds an equity: in the currency its option
// quotes on the equity are written in (EquityCall_USD_SPX_3M_... holds SPX in USD). corvane
// makes no quanto adjustment, so an equity forward or option is valued only in its equity's
// currency: a forward written in EUR on a USD equity would come back as a USD spot over a EUR
// discount factor, a number for a product the library does not price. The table is made once
// from a quote store, so that no valuation reads the quotes again.
//
//   const EquityQuoteCurrencies currencies(store);
//   currencies.require_currency(MarketIndex::equity("SPX"), Currency::EUR);  // refused where SPX is quoted in USD only
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "currencies/currency.hpp"
#include "indices/market_index.hpp"

namespace corvane {

class QuoteStore;

class EquityQuoteCurrencies {
 public:
  // Knows no equity, and refuses nothing.
  EquityQuoteCurrencies() = default;
  // From every EquityCall and EquityPut quote of the store that names a currency.
  explicit EquityQuoteCurrencies(const QuoteStore& store);

  // Nothing where the market quotes an option on `equity` in `currency`, or quotes none on
  // it at all; else InvalidValue "EQ:SPX is quoted in USD (EquityCall_USD_SPX_3M_Absolute_5400),
  // but currency is EUR, and corvane makes no quanto adjustment to value a USD equity in EUR;
  // write currency USD", naming the first of its option quotes by identifier.
  void require_currency(const MarketIndex& equity, Currency currency) const;

 private:
  struct Quoted {
    // The first currency is that of first_identifier.
    std::vector<Currency> currencies;
    // The first option quote on the equity by identifier, which a refusal names.
    std::string first_identifier;
  };
  std::unordered_map<MarketIndex, Quoted> equities_;
};

}  // namespace corvane
