// The example SOFR curve with a SOFR caplet surface, quoted by default in normal volatilities
// near 100bp (the usual quotation once rates can be negative), or in Black ones, and keyed
// by absolute strikes 1%, 3% and 5%, or by offsets -2%, 0 and 2% from the forward, as
// records, so that a test can move one quote and build the context again: the
// finite-difference reference for sensitivities.
//
//   const CapletMarket market;
//   double moved = price(market.with_quote_mid(market.surface_labels()[0], 0.0101).context());
#pragma once

#include <algorithm>
#include <cstddef>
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

class CapletMarket {
 public:
  explicit CapletMarket(VolatilityType type = VolatilityType::Normal, SmileKeying keying = SmileKeying::Strike)
      : quotes_(read_json_text<QuoteStoreRecords>(example_file("market/quotes_usd.json"))),
        surface_{MarketIndex(MarketIndexKind::SOFR), type, SmileType::Strike, {}, ExtrapolationPolicy::Flat} {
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
      const char* strike;  // as the identifier writes it, by strike and by offset
      const char* offset;
      double key_by_strike;
      double key_by_offset;
      double skew;
    } strikes[] = {{"Absolute_0.01", "Relative_-0.02", 0.01, -0.02, 0.0009},
                   {"Absolute_0.03", "ATM", 0.03, 0.0, 0.0},
                   {"Absolute_0.05", "Relative_0.02", 0.05, 0.02, 0.0004}};
    const bool by_strike = keying == SmileKeying::Strike;
    // A Black volatility some thirty times the normal one, about what a 3.5% rate gives.
    const double scale = type == VolatilityType::Normal ? 1.0 : 30.0;
    const std::string suffix = type == VolatilityType::Normal ? "_Straddle_Normal" : "_Straddle_Black";
    for (const auto& e : expiries) {
      for (const auto& k : strikes) {
        const std::string identifier =
            std::string("CapletFloorlet_USD_SOFR_3M_") + e.expiry + "_" + (by_strike ? k.strike : k.offset) + suffix;
        const double volatility = scale * (e.level + k.skew);
        quotes_.quotes.push_back({identifier, volatility, volatility, volatility});
        surface_.quotes.push_back(identifier);
        nodes_.push_back({Period::parse(e.expiry), by_strike ? k.key_by_strike : k.key_by_offset, identifier});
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
  CapletMarket with_quote_mid(const std::string& identifier, double mid) const {
    CapletMarket moved = *this;
    const auto at = find(identifier) - quotes_.quotes.begin();
    moved.quotes_.quotes[static_cast<std::size_t>(at)].mid = mid;
    return moved;
  }

  const std::vector<std::string>& surface_labels() const { return surface_.quotes; }

  // The quotes a lookup at `key` between expiries `before` and `after` blends: the keys
  // either side of it (the one it sits on), at both expiries, sorted.
  std::vector<std::string> labels_around(Period before, Period after, double key) const {
    std::vector<double> keys;
    for (const Node& node : nodes_) {
      if (std::find(keys.begin(), keys.end(), node.key) == keys.end()) keys.push_back(node.key);
    }
    std::sort(keys.begin(), keys.end());
    std::vector<std::string> out;
    for (const Node& node : nodes_) {
      if (!(node.expiry == before || node.expiry == after)) continue;
      const auto at = std::find(keys.begin(), keys.end(), node.key) - keys.begin();
      const bool below = node.key <= key && (at + 1 == static_cast<std::ptrdiff_t>(keys.size()) || keys[at + 1] > key);
      const bool above = node.key > key && (at == 0 || keys[at - 1] < key);
      if (below || above) out.push_back(node.identifier);
    }
    std::sort(out.begin(), out.end());
    return out;
  }

 private:
  std::vector<QuoteRecord>::const_iterator find(const std::string& identifier) const {
    return std::find_if(quotes_.quotes.begin(), quotes_.quotes.end(),
                        [&](const QuoteRecord& q) { return q.identifier == identifier; });
  }

  struct Node {
    Period expiry;
    double key;
    std::string identifier;
  };

  QuoteStoreRecords quotes_;
  std::vector<CurveConfiguration> curves_;
  VolatilitySurfaceConfiguration surface_;
  std::vector<Node> nodes_;
};

}  // namespace corvane::testing
