// The example market as records, cut to the curves, surfaces, cubes and credit curves a test
// names, so that a test can move one quote and build the context again: the
// finite-difference reference for sensitivities, which bootstrapping and surface building
// carry from the quotes to the priced value.
//
//   const ExampleMarketInputs inputs({.curves = {MarketIndexKind::SOFR}, .credit_curves = {MarketIndex::credit("ACME")}});
//   const PricingContext context = inputs.context();
//   double moved = price(inputs.with_quote_mid("Cds_ACME_USD_5Y", 0.0091).context());
#pragma once

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "context/pricing_context.hpp"
#include "quotes/fixing_store.hpp"
#include "quotes/quote_store_records.hpp"
#include "rates/credit_curve_configuration.hpp"
#include "rates/curve_configuration.hpp"
#include "support/example_files.hpp"
#include "utils/record_reader.hpp"
#include "volatility/volatility_cube_configuration.hpp"
#include "volatility/volatility_surface_configuration.hpp"

namespace corvane::testing {

// Turns the example JSON files into record vectors once, in the constructor, and keeps the
// configurations whose market index the selection names. The with_ methods never touch the object
// they are called on: each copies it, changes the copy's records and returns it, so one base
// object can serve both sides of a bump. Records become a market only in context(), which builds
// and initializes a new PricingContext on each call.
struct ExampleMarketSelection {
  std::vector<MarketIndex> curves;
  std::vector<MarketIndex> surfaces = {};
  std::vector<MarketIndex> credit_curves = {};
  std::vector<MarketIndex> cubes = {};
};

class ExampleMarketInputs {
 public:
  explicit ExampleMarketInputs(const ExampleMarketSelection& selection) {
    quotes_ = read_json_text<QuoteStoreRecords>(example_file("market/quotes_usd.json"));
    // Volatility and credit quotes are loaded whatever the selection names; only the
    // configurations are cut down.
    for (const char* file : {"market/quotes_vol.json", "market/quotes_cds.json"}) {
      for (QuoteRecord& quote : read_json_text<QuoteStoreRecords>(example_file(file)).quotes) {
        quotes_.quotes.push_back(std::move(quote));
      }
    }
    fx_rates_ = read_json_text<std::vector<FxRateRecord>>(example_file("market/fx_rates.json"));
    curves_ = only(read_json_text<std::vector<CurveConfiguration>>(example_file("config/curves.json")),
                   selection.curves);
    // A curve of the EUR market alone (ESTR) brings that market's quotes with it.
    std::vector<CurveConfiguration> eur = only(
        read_json_text<std::vector<CurveConfiguration>>(example_file("config/curves_eur.json")), selection.curves);
    // An index configured in both files keeps its configuration from curves.json. This has to come
    // before the emptiness test below: if the selection is already met by curves.json, eur ends up
    // empty and the EUR quotes are not read.
    std::erase_if(eur, [&](const CurveConfiguration& c) {
      return std::ranges::any_of(curves_, [&](const CurveConfiguration& usd) { return usd.market_index == c.market_index; });
    });
    if (!eur.empty()) {
      for (QuoteRecord& quote : read_json_text<QuoteStoreRecords>(example_file("market/quotes_eur.json")).quotes) {
        // The first record loaded under an identifier wins. The search covers quotes_ as it grows,
        // so a repeat within the EUR file is dropped as well.
        if (find(quote.identifier) == quotes_.quotes.end()) quotes_.quotes.push_back(std::move(quote));
      }
      for (CurveConfiguration& c : eur) curves_.push_back(std::move(c));
    }
    surfaces_ = only(read_json_text<std::vector<VolatilitySurfaceConfiguration>>(
                         example_file("config/volatility_surfaces.json")),
                     selection.surfaces);
    credit_curves_ = only(read_json_text<std::vector<CreditCurveConfiguration>>(
                              example_file("config/credit_curves.json")),
                          selection.credit_curves);
    cubes_ = only(read_json_text<std::vector<VolatilityCubeConfiguration>>(example_file("config/volatility_cubes.json")),
                  selection.cubes);
  }

  PricingContext context() const {
    FixingStore fixings = read_json_text<FixingStore>(example_file("market/fixings.json"));
    // Added fixings go in after the file's, in the order the test gave them.
    for (const auto& [index, date, value] : added_fixings_) fixings.add_fixing(index, date, value);
    PricingContext context = PricingContext()
                                 .with_quote_store(QuoteStore::from_records(quotes_))
                                 .with_fixing_store(std::move(fixings))
                                 .with_fx_store(FxStore::from_records(fx_rates_))
                                 .with_curve_configurations(curves_);
    if (!surfaces_.empty()) context = std::move(context).with_volatility_surface_configurations(surfaces_);
    if (!credit_curves_.empty()) context = std::move(context).with_credit_curve_configurations(credit_curves_);
    if (!cubes_.empty()) context = std::move(context).with_volatility_cube_configurations(cubes_);
    // Comes last, once the stores and all selected configurations are in the context.
    context.initialize();
    return context;
  }

  // The mid of the quote `identifier`; none for a label that is no quote.
  std::optional<double> quote_mid(const std::string& identifier) const {
    const auto quote = find(identifier);
    // None also when the quote exists but its record has no mid.
    return quote == quotes_.quotes.end() ? std::nullopt : quote->mid;
  }
  ExampleMarketInputs with_quote_mid(const std::string& identifier, double mid) const {
    ExampleMarketInputs moved = *this;
    // The search runs on this object's vector, so its iterator cannot be used on the copy. The
    // offset can, because the copy holds the same quotes in the same order: the third quote here
    // is the third there. The identifier must name a loaded quote.
    const auto at = find(identifier) - quotes_.quotes.begin();
    moved.quotes_.quotes[static_cast<std::size_t>(at)].mid = mid;
    return moved;
  }

  // The market with one more credit curve, stripped from the quotes given (mids), which are
  // added to the example quotes.
  ExampleMarketInputs with_credit_curve(CreditCurveConfiguration configuration,
                                        const std::vector<std::pair<std::string, double>>& mids) const {
    ExampleMarketInputs more = *this;
    for (const auto& [identifier, mid] : mids) {
      // Appended without looking for an existing record, so identifiers should be new: find stops
      // at the first match, and quote_mid would go on reporting the earlier one.
      more.quotes_.quotes.push_back({identifier, mid, std::nullopt, std::nullopt});
    }
    // Added regardless of the selection, so context() passes on credit curves even if the
    // selection named none.
    more.credit_curves_.push_back(std::move(configuration));
    return more;
  }

  // The example FX rates with the rate of `base` in `quote` replaced.
  ExampleMarketInputs with_fx_rate(Currency base, Currency quote, double rate) const {
    ExampleMarketInputs moved = *this;
    for (FxRateRecord& record : moved.fx_rates_) {
      // Only the pair in the stated direction changes: a call for EUR in USD leaves a USD in EUR
      // record alone. With no matching record the copy equals the original.
      if (record.base == base && record.quote == quote) record.rate = rate;
    }
    return moved;
  }
  double fx_rate(Currency base, Currency quote) const {
    const auto record = std::ranges::find_if(
        fx_rates_, [&](const FxRateRecord& r) { return r.base == base && r.quote == quote; });
    // NaN for a pair without a direct record; no inverse or cross rate is tried. As NaN equals
    // nothing, a missing pair fails an equality check.
    return record == fx_rates_.end() ? std::nan("") : record->rate;
  }

  // The example fixings with one more (or one replaced).
  ExampleMarketInputs with_fixing(const MarketIndex& index, Date date, double value) const {
    ExampleMarketInputs more = *this;
    more.added_fixings_.push_back({index, date, value});
    return more;
  }

  Date reference_date() const { return quotes_.reference_date; }
  // This and the next two accessors return references into the object, so keep a with_ result in a
  // variable before holding on to one.
  const std::vector<CurveConfiguration>& curves() const { return curves_; }
  const std::vector<VolatilitySurfaceConfiguration>& surfaces() const { return surfaces_; }
  const std::vector<CreditCurveConfiguration>& credit_curves() const { return credit_curves_; }

 private:
  // Keeps file order, not the order of indices: A, B, C cut to {C, A} gives A, C. An empty list
  // keeps nothing, and an index without a configuration is passed over silently.
  template <class Configuration>
  static std::vector<Configuration> only(std::vector<Configuration> all, const std::vector<MarketIndex>& indices) {
    std::erase_if(all, [&](const Configuration& c) {
      return std::find(indices.begin(), indices.end(), c.market_index) == indices.end();
    });
    return all;
  }
  std::vector<QuoteRecord>::const_iterator find(const std::string& identifier) const {
    return std::find_if(quotes_.quotes.begin(), quotes_.quotes.end(),
                        [&](const QuoteRecord& q) { return q.identifier == identifier; });
  }

  QuoteStoreRecords quotes_;
  std::vector<FxRateRecord> fx_rates_;
  std::vector<CurveConfiguration> curves_;
  std::vector<VolatilitySurfaceConfiguration> surfaces_;
  std::vector<CreditCurveConfiguration> credit_curves_;
  std::vector<VolatilityCubeConfiguration> cubes_;
  struct AddedFixing {
    MarketIndex index;
    Date date;
    double value;
  };
  // Held apart from the file's fixings, which context() reads afresh each time.
  std::vector<AddedFixing> added_fixings_;
};

}  // namespace corvane::testing
