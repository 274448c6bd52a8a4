// What the pricing context builds one of per market index (a curve, a credit curve, a
// volatility surface or cube, a simulation) takes one configuration per index. A
// configuration listed again unchanged asks for the same thing and is taken once; two
// different ones would leave the result to the order of the list, so they are refused,
// naming the index and the fields that differ.
//
//   configurations = one_configuration_per_index(std::move(configurations), "CurveConfiguration", "curve");
#pragma once

#include <cstddef>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "indices/market_index.hpp"
#include "utils/json_text.hpp"

namespace corvane {

// Throws InvalidValue "duplicate {record} for '{index}', differing in `a`, `b` and `c`; give
// each {built} one configuration", naming the keys of the two written records whose values
// differ (differing_members), unless they write alike: a NaN is unequal to itself, yet two
// records holding it are one configuration, whose NaN is refused where it is read.
void require_one_configuration(std::string_view record, std::string_view built, const MarketIndex& index,
                               const JsonNode& earlier, const JsonNode& later);

// The configurations in the order given, each index at its first place, repeats dropped;
// `record` names the configuration type in the refusal and `built` what it configures.
// Written here rather than instantiated in a source file: the records it serves live in
// modules this one cannot see. A Configuration has a `market_index`, `==` and `write_json`.
template <class Configuration>
std::vector<Configuration> one_configuration_per_index(std::vector<Configuration> configurations,
                                                       std::string_view record, std::string_view built) {
  std::vector<Configuration> kept;
  kept.reserve(configurations.size());
  std::unordered_map<MarketIndex, std::size_t> position_of;  // a lookup: `kept` holds the order
  for (Configuration& configuration : configurations) {
    const auto [it, first] = position_of.try_emplace(configuration.market_index, kept.size());
    if (first) {
      kept.push_back(std::move(configuration));
      continue;
    }
    const Configuration& earlier = kept[it->second];
    if (earlier == configuration) continue;
    require_one_configuration(record, built, earlier.market_index, write_json(earlier), write_json(configuration));
  }
  return kept;
}

}  // namespace corvane
