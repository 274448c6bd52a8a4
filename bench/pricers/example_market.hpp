// The example markets the pricer benchmarks run on, read from examples/ and built once per
// call (example_closed_form_market once per process):
//   example_sofr_context          the SOFR curve bootstrapped from its quotes, with the
//                                 swaption cube when asked;
//   example_closed_form_market    the SOFR and term SOFR curves, their caplet surfaces and
//                                 the ACME credit curve;
//   fx_equity_example_context     the SOFR and collateral curves, the EURUSD and SPX
//                                 surfaces, the FX rates and the SPX spot.
//
//   const PricingContext& context = bench::example_closed_form_market();
#pragma once

#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "context/pricing_context.hpp"
#include "quotes/quote_store_records.hpp"
#include "rates/credit_curve_configuration.hpp"
#include "rates/curve_configuration.hpp"
#include "utils/record_reader.hpp"
#include "volatility/volatility_cube_configuration.hpp"
#include "volatility/volatility_surface_configuration.hpp"

namespace corvane::bench {

inline std::string example_text(const std::string& path) {
  std::ifstream in(std::string(CORVANE_EXAMPLES_DIR) + "/" + path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The quotes of quotes_usd.json followed by those of each further file.
inline QuoteStoreRecords example_quotes(std::initializer_list<const char*> more_files) {
  QuoteStoreRecords quotes = read_json_text<QuoteStoreRecords>(example_text("market/quotes_usd.json"));
  for (const char* file : more_files) {
    for (QuoteRecord& quote : read_json_text<QuoteStoreRecords>(example_text(file)).quotes) {
      quotes.quotes.push_back(std::move(quote));
    }
  }
  return quotes;
}

// The curve configurations of config/curves.json that `keep` accepts.
template <class Keep>
std::vector<CurveConfiguration> example_curves(Keep keep) {
  std::vector<CurveConfiguration> curves;
  for (CurveConfiguration& curve : read_json_text<std::vector<CurveConfiguration>>(example_text("config/curves.json"))) {
    if (keep(curve.market_index)) curves.push_back(std::move(curve));
  }
  return curves;
}

inline PricingContext example_sofr_context(bool with_cube = false) {
  const MarketIndex sofr(MarketIndexKind::SOFR);
  PricingContext context =
      PricingContext()
          .with_quote_store(QuoteStore::from_records(with_cube ? example_quotes({"market/quotes_vol.json"})
                                                               : example_quotes({})))
          .with_curve_configurations(example_curves([&](const MarketIndex& index) { return index == sofr; }));
  if (with_cube) {
    context = std::move(context).with_volatility_cube_configurations(
        read_json_text<std::vector<VolatilityCubeConfiguration>>(example_text("config/volatility_cubes.json")));
  }
  context.initialize();
  return context;
}

inline const PricingContext& example_closed_form_market() {
  static const PricingContext context = [] {
    PricingContext built =
        PricingContext()
            .with_quote_store(
                QuoteStore::from_records(example_quotes({"market/quotes_vol.json", "market/quotes_cds.json"})))
            .with_curve_configurations(example_curves([](const MarketIndex& index) {
              return index == MarketIndex(MarketIndexKind::SOFR) || index == MarketIndex(MarketIndexKind::TermSOFR3m);
            }))
            .with_volatility_surface_configurations(read_json_text<std::vector<VolatilitySurfaceConfiguration>>(
                example_text("config/caplet_volatility_surfaces.json")))
            .with_credit_curve_configurations(
                read_json_text<std::vector<CreditCurveConfiguration>>(example_text("config/credit_curves.json")));
    built.initialize();
    return built;
  }();
  return context;
}

inline const MarketIndex kSpxIndex = MarketIndex::equity("SPX");

// The equity forward carries on a curve stored under its own index, which no configuration
// bootstraps: the SOFR curve is stored under EQ:SPX as well.
inline PricingContext fx_equity_example_context() {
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
          .with_quote_store(
              QuoteStore::from_records(example_quotes({"market/quotes_vol.json", "market/quotes_equity.json"})))
          .with_fixing_store(std::move(fixings))
          .with_fx_store(FxStore::from_records(
              read_json_text<std::vector<FxRateRecord>>(example_text("market/fx_rates.json"))))
          .with_curve_configurations(example_curves([](const MarketIndex& index) {
            return index == MarketIndex(MarketIndexKind::SOFR) || index.collateral_currencies();
          }))
          .with_volatility_surface_configurations(std::move(surfaces));
  context.initialize();
  ConstructedElementStore elements = context.constructed_elements();
  const DiscountCurveElement& sofr = elements.discount_curves.at(MarketIndex(MarketIndexKind::SOFR));
  elements.discount_curves.insert_or_assign(kSpxIndex, DiscountCurveElement(kSpxIndex, sofr.handle()));
  context.replace_constructed_elements(std::move(elements));
  return context;
}

}  // namespace corvane::bench
