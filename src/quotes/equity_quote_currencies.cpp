/*
 * Builds, in one pass over a quote store, a table from each equity to the currencies its option
 * quotes use, and later checks a requested currency against it. The table is not refreshed, so
 * quotes added to the store afterwards have no effect on the check.
 */
#include "quotes/equity_quote_currencies.hpp"

#include <algorithm>

#include "indices/index_currency.hpp"
#include "quotes/quote_store.hpp"

namespace corvane {

EquityQuoteCurrencies::EquityQuoteCurrencies(const QuoteStore& store) {
  for (const Quote* quote : store.sorted_quotes()) {
    const QuoteDetails& details = quote->details;
    const bool on_equity = details.kind == QuoteInstrument::EquityCall || details.kind == QuoteInstrument::EquityPut;
    if (!on_equity || !details.market_index || !details.currency) continue;
    // Ascending by identifier: the first quote met on an equity is the one a refusal names.
    const auto entry =
        equities_.try_emplace(*details.market_index, Quoted{{}, quote->identifier()}).first;
    std::vector<Currency>& currencies = entry->second.currencies;
    // Many strikes and expiries repeat a currency, so each is kept once, in the order first met.
    if (std::find(currencies.begin(), currencies.end(), *details.currency) == currencies.end()) {
      currencies.push_back(*details.currency);
    }
  }
}

void EquityQuoteCurrencies::require_currency(const MarketIndex& equity, Currency currency) const {
  const auto found = equities_.find(equity);
  if (found == equities_.end()) return;
  const Quoted& quoted = found->second;
  if (std::find(quoted.currencies.begin(), quoted.currencies.end(), currency) != quoted.currencies.end()) return;
  // The list is never empty here, since the constructor adds a currency right after creating an
  // entry. With USD and then EUR held, a request for GBP is refused naming USD.
  const std::string held = currency_code(quoted.currencies.front());
  throw other_currency_refusal({equity.to_string(), "quoted in " + held + " (" + quoted.first_identifier + ")",
                                "currency", currency,
                                no_quanto_adjustment_to("value a " + held + " equity in " + currency_code(currency)),
                                "currency " + held});
}

}  // namespace corvane
