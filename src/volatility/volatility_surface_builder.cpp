/*
 * Builds one surface per market index from its configured quotes. Each configuration goes through
 * build_one, which reads the quotes into nodes by expiry and smile key, refuses repeats and mixed
 * strike meanings, then hands the nodes to an interpolated surface with its labels and keying.
 * Failures leave as CvError, prefixed with the surface being built.
 */
#include "volatility/volatility_surface_builder.hpp"

#include <memory>
#include <set>
#include <string>
#include <utility>

#include "indices/one_configuration_per_index.hpp"
#include "quotes/quote_store.hpp"
#include "utils/cv_error.hpp"
#include "volatility/interpolated_volatility_surface.hpp"
#include "volatility/internal/volatility_quote_node.hpp"

namespace corvane {
namespace {

VolatilitySurfaceElement build_one(const VolatilitySurfaceConfiguration& configuration, const QuoteStore& quotes,
                                   Level level) {
  const MarketIndex& index = configuration.market_index;
  if (configuration.quotes.empty()) {
    throw CvError::invalid_value("Volatility surface for " + index.to_string() + " requires at least one quote");
  }
  VolatilitySurfaceNodes nodes;
  // Filled with the same expiries and keys as `nodes`, so that the labels can be read off in
  // sorted order instead of the configuration's.
  std::map<Period, std::map<F64Key, std::string>, PeriodNodeOrder> identifiers;
  std::set<std::pair<F64Key, F64Key>> coordinates;
  internal::SmileKeyMeaning meaning("surface", index);
  for (const std::string& identifier : configuration.quotes) {
    const auto node = internal::read_volatility_quote_node(quotes, identifier, level, index,
                                                                configuration.volatility_type, "surface");
    meaning.add(identifier, node.strike_kind);
    const F64Key key(node.key);
    // Must come before the two emplace calls below: a map's emplace keeps the entry already there,
    // so a repeated node would drop the later quote without an error.
    if (!coordinates.emplace(F64Key(volatility_year_fraction(node.expiry)), key).second) {
      throw CvError::invalid_value("Duplicate volatility surface coordinates for quote " + identifier);
    }
    identifiers[node.expiry].emplace(key, identifier);
    nodes[node.expiry].emplace(key, Dual(node.volatility));
  }
  // Runs after the loop, so a faulty quote is reported ahead of a smile type that cannot be
  // honoured.
  meaning.require_honoured(configuration.smile_type);
  std::vector<std::string> labels;
  labels.reserve(configuration.quotes.size());
  // Labels run by expiry, then by ascending key: one expiry quoted at 0.04 and then 0.02 gives the
  // 0.02 identifier first.
  for (const auto& [expiry, smile] : identifiers) {
    for (const auto& [key, identifier] : smile) labels.push_back(identifier);
  }
  auto surface = InterpolatedVolatilitySurface(index, nodes, quotes.reference_date(), configuration.volatility_type,
                                               configuration.extrapolation_policy, configuration.smile_type)
                     .with_labels(labels)
                     .with_calibration_instrument_ids(labels)
                     .with_smile_keying(meaning.keying());
  return VolatilitySurfaceElement(index, std::make_shared<InterpolatedVolatilitySurface>(std::move(surface)));
}

}  // namespace

std::unordered_map<MarketIndex, VolatilitySurfaceElement> VolatilitySurfaceBuilder::build(
    const std::vector<VolatilitySurfaceConfiguration>& configurations, const QuoteStore& quotes, Level level) {
  std::unordered_map<MarketIndex, VolatilitySurfaceElement> out;
  for (const auto& configuration :
       one_configuration_per_index(configurations, "VolatilitySurfaceConfiguration", "surface")) {
    std::optional<VolatilitySurfaceElement> element;
    try {
      // Only a CvError gains the surface's name; other exceptions pass through as they are.
      element.emplace(build_one(configuration, quotes, level));
    } catch (const CvError& e) {
      throw CvError::context("building volatility surface " + configuration.market_index.to_string(), e);
    }
    out.emplace(configuration.market_index, std::move(*element));
  }
  return out;
}

}  // namespace corvane
