// The example market the closed-form pricer benchmarks run on: the SOFR and term SOFR
// curves, the SOFR and term SOFR caplet surfaces and the ACME credit curve, built once.
//
//   const PricingContext& context = example_closed_form_market();
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "context/pricing_context.hpp"
#include "quotes/quote_store_records.hpp"
#include "rates/credit_curve_configuration.hpp"
#include "rates/curve_configuration.hpp"
#include "utils/record_reader.hpp"
#include "volatility/volatility_surface_configuration.hpp"

namespace corvane::bench {

// Reads the bytes unchanged, in binary mode, from a path relative to CORVANE_EXAMPLES_DIR. A file
// that cannot be opened gives an empty string, with no error raised here.
inline std::string example_text(const std::string& path) {
  std::ifstream in(std::string(CORVANE_EXAMPLES_DIR) + "/" + path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The first call in the process builds the market and later calls return the same object, so
// parsing and bootstrapping are paid for once. Callers share it, hence the const reference.
inline const PricingContext& example_closed_form_market() {
  // Calling the lambda at once lets the context be changed while it is built and still be stored
  // as const.
  static const PricingContext context = [] {
    QuoteStoreRecords quotes = read_json_text<QuoteStoreRecords>(example_text("market/quotes_usd.json"));
    for (const char* file : {"market/quotes_vol.json", "market/quotes_cds.json"}) {
      for (QuoteRecord& quote : read_json_text<QuoteStoreRecords>(example_text(file)).quotes) {
        // Records join one list in file order: USD, then volatility, then CDS.
        quotes.quotes.push_back(std::move(quote));
      }
    }
    std::vector<CurveConfiguration> curves;
    for (CurveConfiguration& curve : read_json_text<std::vector<CurveConfiguration>>(example_text("config/curves.json"))) {
      // Entries of curves.json for other indices are dropped here and never reach the context.
      if (curve.market_index == MarketIndex(MarketIndexKind::SOFR) ||
          curve.market_index == MarketIndex(MarketIndexKind::TermSOFR3m)) {
        curves.push_back(std::move(curve));
      }
    }
    std::vector<VolatilitySurfaceConfiguration> surfaces =
        read_json_text<std::vector<VolatilitySurfaceConfiguration>>(example_text("config/caplet_volatility_surfaces.json"));
    PricingContext built =
        PricingContext()
            .with_quote_store(QuoteStore::from_records(std::move(quotes)))
            .with_curve_configurations(std::move(curves))
            .with_volatility_surface_configurations(std::move(surfaces))
            .with_credit_curve_configurations(
                read_json_text<std::vector<CreditCurveConfiguration>>(example_text("config/credit_curves.json")));
    // Comes after every with_ call, so that it works on the complete set of quotes and
    // configurations.
    built.initialize();
    return built;
  }();
  return context;
}

}  // namespace corvane::bench
