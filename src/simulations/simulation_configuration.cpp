/*
 * Reads a simulation configuration from a record and writes it back as a JSON tree under the same
 * seven keys. Reading fills local variables first and builds the struct only once the reader has
 * accepted the record.
 */
#include "simulations/simulation_configuration.hpp"

#include <optional>
#include <utility>

#include "time/date_json.hpp"
#include "utils/json_text.hpp"
#include "utils/record_reader.hpp"

namespace corvane {

SimulationConfiguration SimulationConfiguration::read(RecordReader& r) {
  // Fields without a default are held as optionals, and the dereferences at the end rely on
  // read_struct having thrown if one was missing.
  std::optional<MarketIndex> market_index;
  std::optional<ModelConfiguration> model;
  std::optional<Period> horizon;
  // These four defaults repeat the struct's member initializers; change both together.
  std::uint64_t n_paths = 1000;
  std::uint64_t seed = 42;
  Frequency frequency = Frequency::Monthly;
  DayCounter day_counter = DayCounter::Actual365;
  r.read_struct("SimulationConfiguration",
                {required_field("market_index", market_index), required_field("model", model),
                 defaulted_field("n_paths", n_paths), defaulted_field("seed", seed),
                 required_field("horizon", horizon), defaulted_field("frequency", frequency),
                 defaulted_field("day_counter", day_counter)});
  // Aggregate initialization goes by position, so this order must follow the member declarations.
  return {std::move(*market_index), std::move(*model), n_paths, seed, *horizon, frequency, day_counter};
}

JsonNode write_json(const SimulationConfiguration& configuration) {
  JsonNode j = json_object();
  add_member(j, "market_index", write_json(configuration.market_index));
  add_member(j, "model", write_json(configuration.model));
  add_member(j, "n_paths", json_unsigned(configuration.n_paths));
  add_member(j, "seed", json_unsigned(configuration.seed));
  add_member(j, "horizon", write_json(configuration.horizon));
  add_member(j, "frequency", write_json(configuration.frequency));
  add_member(j, "day_counter", write_json(configuration.day_counter));
  return j;
}

std::string to_json_text(const SimulationConfiguration& configuration) { return json_dump(write_json(configuration)); }

}  // namespace corvane
