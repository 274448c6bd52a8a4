// Where the market says in which currency it holds an equity (an option quote on it names one:
// EquityCall_USD_SPX_3M_... holds SPX in USD), an equity forward or option is valued only in
// that currency. corvane makes no quanto adjustment, so a forward written in EUR on a USD
// equity would come back as a USD spot over a EUR discount factor, a number for a product the
// library does not price.
//
//   require_equity_currency(forward.market_index(), forward.currency(), provider);  // before any market data
#pragma once

#include "currencies/currency.hpp"
#include "indices/market_index.hpp"

namespace corvane {

class MarketDataProvider;

// InvalidValue "EQ:SPX is quoted in USD (EquityCall_USD_SPX_3M_Absolute_5400), but currency is
// EUR, and corvane makes no quanto adjustment to value a USD equity in EUR; write currency
// USD", naming the first quote by identifier when none is in `currency`. A market that quotes
// no option on the equity says nothing, and nothing is refused.
void require_equity_currency(const MarketIndex& equity, Currency currency, const MarketDataProvider& market);

}  // namespace corvane
