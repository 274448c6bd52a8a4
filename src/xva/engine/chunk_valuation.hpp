// value_chunk: one range of an exposure evaluation's paths valued on a worker's market.
// Each path is generated date by date, and each date's exposure per netting set summed
// from its claims while its answers are still in cache; a path's exposures are margined,
// divided by the path's numeraire on each date and folded into each netting set's
// measures, and its sensitivities swept back to the market's nodes, where they add up over
// the range's paths.
//
//   const MarkedPaths paths;  // model, inputs and bundles recorded below its mark
//   const ChunkMarket market{model, inputs, bundles, labels, paths};
//   ChunkResult r = value_chunk(run, market, {0, 42}, scratch, peak_nodes);
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "ad/dual.hpp"
#include "models/market_model.hpp"
#include "time/date.hpp"
#include "xva/engine/claim_tables.hpp"
#include "xva/engine/exposure_result.hpp"
#include "xva/engine/pfe_aggregator.hpp"
#include "xva/visitors/variation_margin_simulation.hpp"

namespace corvane {

class MarkedPaths;

// What every range of a run reads: its exposure dates, each netting set's margin account
// (null: none) in the run's netting-set order, its claim tables, and the request whose
// answer carries each date's numeraire (none: a numeraire of 1).
struct ChunkRun {
  std::span<const Date> dates;
  std::span<const VariationMarginSimulation* const> margins;
  const ClaimTables& tables;
  bool sensitivities;
  std::optional<std::size_t> numeraire_request;
};

// A chunk's market as its paths read it: the model, its labelled inputs and each netting
// set's measures, all recorded below the mark of `paths`, which rewinds the tape to it before
// each path; and the labels of its sensitivities.
struct ChunkMarket {
  const MarketModel& model;
  const LabelledInputs& inputs;
  const std::vector<std::vector<AggregatorBundle>>& bundles;
  std::shared_ptr<const std::vector<std::string>> labels;
  const MarkedPaths& paths;
};

// What a worker's paths write and read back, kept from path to path and chunk to chunk so
// that a path allocates nothing of its own: a path's answers alone are most of a megabyte,
// which the heap would otherwise hand out, take back and fault in again for every path.
struct PathScratch {
  PathResponses responses;
  std::vector<std::vector<Dual>> values;  // [netting set][date]
  std::vector<Dual> numeraires;  // [date]
  std::vector<Dual> discounted;  // one netting set's exposures over the numeraires, [date]
  // Its exposures under the rule and under its smoothed twin as values alone, [date]
  // (a margin with a minimum transfer amount).
  std::vector<Dual> rule_exposures;
  std::vector<Dual> twin_exposure_values;
  // The answers each margined netting set reads on each date, kept for its account once
  // the path is done: [netting set][date], a remuneration answer then a collateral FX one.
  std::vector<PathResponses> margin_answers;
};

// The paths [range.first, range.second) on a market whose nodes before the mark have zero
// adjoints; returns with the paths' adjoints added into them (with sensitivities), and
// peak_nodes raised to the most nodes the tape held. An InternalFault when the model
// answers other dates or another layout than the tables read, or no numeraire where one is
// asked; InvalidValue "XVA numeraire on {date} must be finite and positive, got {N}" for a
// numeraire the model's rates drove beyond double precision.
ChunkResult value_chunk(const ChunkRun& run, const ChunkMarket& market, std::pair<std::uint64_t, std::uint64_t> range,
                        PathScratch& scratch, std::size_t& peak_nodes);

}  // namespace corvane
