// The compile passes of a script, run once over its events in their order: variable indexing and
// the market requests (VarIndexer), which numbers move with the market (ContinuousValues), the
// condition transform, the if processor, which ifs and which min and max split a path
// (mark_splitting_ifs), the domain analysis, and the width scale of the smoothed comparisons.
// The script engine compiles every script through here, and the tests read what each pass found.
//
//   ScriptPasses passes = run_script_passes(events, today, Currency::USD, MarketIndexKind::SOFR);
//   passes.max_if_depth;   // 0: the plain evaluator serves
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "currencies/currency.hpp"
#include "indices/market_index.hpp"
#include "scripting/passes/domain_processor.hpp"
#include "scripting/request/simulation_data_request.hpp"
#include "time/date.hpp"

namespace corvane {

class EventStream;

struct ScriptPasses {
  // By slot: the order in which the script first mentions them.
  std::vector<std::string> variable_names;
  std::unordered_map<std::string, std::size_t> variable_indexes;
  // One per event.
  std::vector<SimulationDataRequest> requests;
  std::size_t payment_count = 0;
  // The deepest nesting of ifs, and per level the longest assigned-slot list of an if there.
  std::size_t max_if_depth = 0;
  std::vector<std::size_t> level_sizes;
  // The width scale of the smoothed comparisons (scripting/evaluators/smoothing.hpp).
  double ramp_scale = 1.0;
  // Whether an if or a min or max may split a path into branches.
  bool may_split = false;
  // What the domain analysis decided of the conditions, in order, and each slot's domain after it.
  std::vector<Decision> decisions;
  std::vector<Domain> domains;
};

// Runs the passes over `events`, rewriting and annotating their trees. `reference_date` is the
// evaluation date: no read or payment may precede it, and reads on it are the same on every path.
// A failing pass's CvError passes unchanged.
ScriptPasses run_script_passes(EventStream& events, Date reference_date, Currency local_currency,
                               const MarketIndex& local_index);

}  // namespace corvane
