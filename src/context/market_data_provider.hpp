// MarketDataProvider: what answers a pricer's MarketDataRequest and dates its evaluations.
// The pricing context is the provider in practice; answer_market_data_request is the
// answer it gives, over the stores and elements it holds.
//
//   MarketData data = provider.handle_request(pricer.market_data_request(trade, provider.evaluation_date()));
#pragma once

#include <optional>
#include <span>

#include "context/market_data.hpp"
#include "context/market_data_request.hpp"
#include "quotes/fixing_store.hpp"
#include "quotes/quote_store.hpp"

namespace corvane {

class EquityQuoteCurrencies;

class MarketDataProvider {
 public:
  virtual ~MarketDataProvider() = default;
  virtual MarketData handle_request(const MarketDataRequest& request) const = 0;
  // The same answer for a caller that can ask again otherwise (another orientation of an
  // FX pair): none where handle_request would fail for want of a required element or an
  // FX rate, that being its first failure; any other failure throws as handle_request's.
  virtual std::optional<MarketData> try_handle_request(const MarketDataRequest& request) const = 0;
  virtual Date evaluation_date() const = 0;

 protected:
  MarketDataProvider() = default;
  MarketDataProvider(const MarketDataProvider&) = default;
  MarketDataProvider& operator=(const MarketDataProvider&) = default;
  MarketDataProvider(MarketDataProvider&&) = default;
  MarketDataProvider& operator=(MarketDataProvider&&) = default;
};

// What a provider answers from: read, never changed.
struct MarketDataSources {
  const ConstructedElementStore& elements;
  const FixingStore& fixings;
  const FxStore& fx_rates;
  std::span<const PricerConfiguration> pricer_configurations;
  Level quote_level;
  // Where calibration quotes are selected (the scenario-shocked store when scenarios
  // apply) and the date they are handed out under (the unshocked store's). Sources
  // without them can answer no calibration request.
  const QuoteSelector* calibration_quotes = nullptr;
  Date evaluation_date = Date();
  // The currencies the market holds each equity in, as its option quotes say; sources
  // without them refuse no equity's currency.
  const EquityQuoteCurrencies* equity_quote_currencies = nullptr;
};

// Answers the parts in a fixed order (the equity's currency, elements, fixings, FX rates,
// pricer configurations, calibration quotes) and throws the first failure unchanged: an
// equity valued in another currency than the market holds it in is refused before anything
// is looked up (EquityQuoteCurrencies::require_currency). An FX rate is answered with
// the stored rates it derives from (FxStore::copy_rate_from), never as an input of its
// own. The failures: NotFound "Discount curve not found for index {index}" and the like for
// a required element, the fixing store's errors for a fixing that is not optional, "No
// exchange rate path between {base} and {quote}", "Pricer configuration not found for
// instrument type {type}", the errors of resolve_instrument_ids (run over the answer's own
// elements, so a calibration source that was not requested with it is "not found"),
// "Calibration quote not found: {id}". Elements are shared, not copied.
MarketData answer_market_data_request(const MarketDataRequest& request, const MarketDataSources& sources);
// The same answer, none where its first failure would be a missing element or FX rate (the
// NotFound of an element, the FX store's error for a rate); other failures throw as above.
std::optional<MarketData> try_answer_market_data_request(const MarketDataRequest& request,
                                                         const MarketDataSources& sources);

}  // namespace corvane
