// The example SOFR curve with a SOFR caplet surface quoted in normal volatilities near
// 100bp (the usual quotation once rates can be negative), as records, so that a test can
// move one quote and build the context again: the finite-difference reference for
// sensitivities on a normal surface.
//
//   const NormalCapletMarket market;
//   double moved = price(market.with_quote_mid(market.surface_labels()[0], 0.0101).context());
#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "context/pricing_context.hpp"
#include "quotes/quote_store_records.hpp"
#include "rates/curve_configuration.hpp"
#include "support/example_files.hpp"
#include "utils/record_reader.hpp"
#include "volatility/volatility_surface_configuration.hpp"

namespace corvane::testing {

class NormalCapletMarket {
 public:
  NormalCapletMarket()
      : quotes_(read_json_text<QuoteStoreRecords>(example_file("market/quotes_usd.json"))),
        surface_{MarketIndex(MarketIndexKind::SOFR), VolatilityType::Normal, SmileType::Strike, {},
                 ExtrapolationPolicy::Flat} {
    auto curves = read_json_text<std::vector<CurveConfiguration>>(example_file("config/curves.json"));
    for (CurveConfiguration& curve : curves) {
      if (curve.market_index == surface_.market_index) curves_.push_back(std::move(curve));
    }
    // A smile that rises away from 3% and a term structure that falls, so that each node
    // moves the value of a caplet between them by its own amount.
    const struct {
      const char* expiry;
      double level;
    } expiries[] = {{"1Y", 0.0108}, {"2Y", 0.0101}, {"5Y", 0.0093}};
    const struct {
      const char* strike;
      double skew;
    } strikes[] = {{"0.01", 0.0009}, {"0.03", 0.0}, {"0.05", 0.0004}};
    for (const auto& e : expiries) {
      for (const auto& k : strikes) {
        const std::string identifier =
            std::string("CapletFloorlet_USD_SOFR_3M_") + e.expiry + "_Absolute_" + k.strike + "_Straddle_Normal";
        const double volatility = e.level + k.skew;
        quotes_.quotes.push_back({identifier, volatility, volatility, volatility});
        surface_.quotes.push_back(identifier);
      }
    }
  }

  PricingContext context() const {
    PricingContext context = PricingContext()
                                 .with_quote_store(QuoteStore::from_records(quotes_))
                                 .with_fixing_store(read_json_text<FixingStore>(example_file("market/fixings.json")))
                                 .with_curve_configurations(curves_)
                                 .with_volatility_surface_configurations({surface_});
    context.initialize();
    return context;
  }

  std::optional<double> quote_mid(const std::string& identifier) const {
    const auto quote = find(identifier);
    return quote == quotes_.quotes.end() ? std::nullopt : quote->mid;
  }
  NormalCapletMarket with_quote_mid(const std::string& identifier, double mid) const {
    NormalCapletMarket moved = *this;
    const auto at = find(identifier) - quotes_.quotes.begin();
    moved.quotes_.quotes[static_cast<std::size_t>(at)].mid = mid;
    return moved;
  }

  const std::vector<std::string>& surface_labels() const { return surface_.quotes; }

 private:
  std::vector<QuoteRecord>::const_iterator find(const std::string& identifier) const {
    return std::find_if(quotes_.quotes.begin(), quotes_.quotes.end(),
                        [&](const QuoteRecord& q) { return q.identifier == identifier; });
  }

  QuoteStoreRecords quotes_;
  std::vector<CurveConfiguration> curves_;
  VolatilitySurfaceConfiguration surface_;
};

}  // namespace corvane::testing
