// SimulationConfiguration: one plain Monte Carlo simulation for the pricing context to
// build: the simulated index, its model, how many paths from which seed, and the date grid
// (horizon, frequency, day counter). Read from dicts and JSON (keys it does not know are
// ignored; JSON also takes an array of the values in field order, the last two optional)
// and written back with every key.
//
//   auto c = read_json_text<SimulationConfiguration>(R"({"market_index": "SOFR", "horizon": "2Y",
//       "model": {"HullWhite": {"alpha": 0.03, "parameter_source": {"Fixed": {"sigma": 0.01}}}}})");
#pragma once

#include <cstdint>
#include <string>

#include "indices/market_index.hpp"
#include "models/model_configuration.hpp"
#include "time/conventions.hpp"
#include "time/day_counter.hpp"
#include "time/period.hpp"

namespace corvane {

class RecordReader;
struct JsonNode;

struct SimulationConfiguration {
  MarketIndex market_index;
  ModelConfiguration model;
  std::uint64_t n_paths = 1000;
  std::uint64_t seed = 42;
  // From the evaluation date; reading does not judge its sign, the builder does.
  Period horizon;
  Frequency frequency = Frequency::Monthly;
  DayCounter day_counter = DayCounter::Actual365;

  // "market_index", "model" and "horizon" are required, reported missing in that order.
  static SimulationConfiguration read(RecordReader& r);

  friend bool operator==(const SimulationConfiguration&, const SimulationConfiguration&) = default;
};

// The seven keys in field order; the dict form is this tree.
JsonNode write_json(const SimulationConfiguration& configuration);
// Compact JSON text.
std::string to_json_text(const SimulationConfiguration& configuration);

}  // namespace corvane
