/*
 * Builds one cube per market index from its configured quotes. For each configuration, build_one
 * reads the quotes one by one, refuses two at the same coordinates, and files every volatility and
 * its identifier under the same expiry, tenor and key. The identifiers are then flattened into
 * labels and handed to the cube with the nodes. A failure in any configuration ends the whole
 * build, so the caller gets all the cubes or an error.
 */
#include "volatility/volatility_cube_builder.hpp"

#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <utility>

#include "indices/one_configuration_per_index.hpp"
#include "quotes/quote_store.hpp"
#include "utils/cv_error.hpp"
#include "volatility/interpolated_volatility_cube.hpp"
#include "volatility/internal/volatility_quote_node.hpp"

namespace corvane {
namespace {

VolatilityCubeElement build_one(const VolatilityCubeConfiguration& configuration, const QuoteStore& quotes,
                                Level level) {
  const MarketIndex& index = configuration.market_index;
  if (configuration.quotes.empty()) {
    throw CvError::invalid_value("Volatility cube for " + index.to_string() + " requires at least one quote");
  }
  VolatilityCubeNodes nodes;
  std::map<Period, std::map<Period, std::map<F64Key, std::string>, PeriodNodeOrder>, PeriodNodeOrder> identifiers;
  // Holds year fractions, where the maps above are keyed by periods: 12M and 1Y are separate map
  // keys but both 1.0 here, so the second is refused as a duplicate.
  std::set<std::tuple<F64Key, F64Key, F64Key>> coordinates;
  internal::SmileKeyMeaning meaning("cube", index);
  for (const std::string& identifier : configuration.quotes) {
    const auto node = internal::read_volatility_quote_node(quotes, identifier, level, index,
                                                                configuration.volatility_type, "cube");
    meaning.add(identifier, node.strike_kind);
    const F64Key key(node.key);
    // Dereferenced without a check: a quote with no tenor has to be refused by the node reader,
    // which is told it reads for a cube.
    const Period tenor = *node.tenor;
    if (!coordinates
             .emplace(F64Key(volatility_year_fraction(node.expiry)), F64Key(volatility_year_fraction(tenor)), key)
             .second) {
      throw CvError::invalid_value("Duplicate volatility cube coordinates for quote " + identifier);
    }
    identifiers[node.expiry][tenor].emplace(key, identifier);
    nodes[node.expiry][tenor].emplace(key, Dual(node.volatility));
  }
  // Asked after the loop, once the strike kind of every quote has been added.
  meaning.require_honoured(configuration.smile_type);
  std::vector<std::string> labels;
  labels.reserve(configuration.quotes.size());
  // Labels must follow node order, not the order of the configuration, to line up with the nodes.
  // PeriodNodeOrder compares lengths first, so quotes given at 6M, 1Y and 2Y are labelled 1Y, 2Y,
  // 6M.
  for (const auto& [expiry, tenors] : identifiers) {
    for (const auto& [tenor, smile] : tenors) {
      for (const auto& [key, identifier] : smile) labels.push_back(identifier);
    }
  }
  // The same list serves as pillar labels and as calibration instrument identifiers, so both name
  // a node alike.
  auto cube = InterpolatedVolatilityCube(index, nodes, quotes.reference_date(), configuration.volatility_type,
                                         configuration.extrapolation_policy, configuration.smile_type)
                  .with_labels(labels)
                  .with_calibration_instrument_ids(labels)
                  .with_smile_keying(meaning.keying());
  return VolatilityCubeElement(index, std::make_shared<InterpolatedVolatilityCube>(std::move(cube)));
}

}  // namespace

std::unordered_map<MarketIndex, VolatilityCubeElement> VolatilityCubeBuilder::build(
    const std::vector<VolatilityCubeConfiguration>& configurations, const QuoteStore& quotes, Level level) {
  std::unordered_map<MarketIndex, VolatilityCubeElement> out;
  for (const auto& configuration :
       one_configuration_per_index(configurations, "VolatilityCubeConfiguration", "cube")) {
    // Declared outside the try block so that only errors from build_one gain the context naming
    // the index.
    std::optional<VolatilityCubeElement> element;
    try {
      element.emplace(build_one(configuration, quotes, level));
    } catch (const CvError& e) {
      throw CvError::context("building volatility cube " + configuration.market_index.to_string(), e);
    }
    out.emplace(configuration.market_index, std::move(*element));
  }
  return out;
}

}  // namespace corvane
