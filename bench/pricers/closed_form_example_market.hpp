// The example market for the FX and equity pricer benchmarks, bootstrapped and built once:
// the SOFR and EUR collateral curves, the EURUSD and SPX surfaces, the FX rates and the SPX
// spot. The equity forward carries on a curve stored under its own index, which no
// configuration bootstraps: the SOFR curve is stored under EQ:SPX as well.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "context/pricing_context.hpp"
#include "quotes/quote_store_records.hpp"
#include "rates/curve_configuration.hpp"
#include "utils/record_reader.hpp"
#include "volatility/volatility_surface_configuration.hpp"

namespace corvane::bench {

inline std::string example_text(const std::string& path) {
  std::ifstream in(std::string(CORVANE_EXAMPLES_DIR) + "/" + path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline const MarketIndex kSpxIndex = MarketIndex::equity("SPX");

inline PricingContext fx_equity_example_context() {
  QuoteStoreRecords quotes = read_json_text<QuoteStoreRecords>(example_text("market/quotes_usd.json"));
  for (const char* file : {"market/quotes_vol.json", "market/quotes_equity.json"}) {
    for (QuoteRecord& quote : read_json_text<QuoteStoreRecords>(example_text(file)).quotes) {
      quotes.quotes.push_back(std::move(quote));
    }
  }
  std::vector<CurveConfiguration> curves;
  for (CurveConfiguration& curve : read_json_text<std::vector<CurveConfiguration>>(example_text("config/curves.json"))) {
    if (curve.market_index == MarketIndex(MarketIndexKind::SOFR) || curve.market_index.collateral_currencies()) {
      curves.push_back(std::move(curve));
    }
  }
  std::vector<VolatilitySurfaceConfiguration> surfaces;
  for (const char* file : {"config/volatility_surfaces.json", "config/volatility_surfaces_equity.json"}) {
    for (auto& surface : read_json_text<std::vector<VolatilitySurfaceConfiguration>>(example_text(file))) {
      if (surface.market_index.pair() || surface.market_index == kSpxIndex) surfaces.push_back(std::move(surface));
    }
  }
  FixingStore fixings = read_json_text<FixingStore>(example_text("market/fixings.json"));
  fixings.add_fixing(kSpxIndex, Date(2025, 1, 15), 5949.91);
  PricingContext context =
      PricingContext()
          .with_quote_store(QuoteStore::from_records(quotes))
          .with_fixing_store(std::move(fixings))
          .with_fx_store(FxStore::from_records(
              read_json_text<std::vector<FxRateRecord>>(example_text("market/fx_rates.json"))))
          .with_curve_configurations(std::move(curves))
          .with_volatility_surface_configurations(std::move(surfaces));
  context.initialize();
  ConstructedElementStore elements = context.constructed_elements();
  const DiscountCurveElement& sofr = elements.discount_curves.at(MarketIndex(MarketIndexKind::SOFR));
  elements.discount_curves.insert_or_assign(kSpxIndex, DiscountCurveElement(kSpxIndex, sofr.handle()));
  context.replace_constructed_elements(std::move(elements));
  return context;
}

}  // namespace corvane::bench
