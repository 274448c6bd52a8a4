// PricerConfiguration: for one instrument type, the pricer implementation that values it
// (with its lattice settings) and the model serving each market index the pricer needs.
// Read from dicts and JSON by the shared record reader, written back as JSON; reading never
// validates, validate() does, and a pricing context runs it when it initialises.
//
//   auto c = read_json_text<PricerConfiguration>(R"({"instrument_type":"Swap","pricer":"DiscountedCashflow"})");
#pragma once

#include <span>
#include <string>
#include <vector>

#include "instruments/instrument_type.hpp"
#include "context/pricer_implementation.hpp"
#include "indices/market_index.hpp"
#include "models/model_configuration.hpp"

namespace corvane {

class RecordReader;
struct JsonNode;

struct PricingModelConfiguration {
  MarketIndex market_index;
  ModelConfiguration model;

  static PricingModelConfiguration read(RecordReader& r);
  friend bool operator==(const PricingModelConfiguration&, const PricingModelConfiguration&) = default;
};

struct PricerConfiguration {
  InstrumentType instrument_type;
  PricerImplementation pricer;
  std::vector<PricingModelConfiguration> models;

  // Throws InvalidValue at the first failing check: the pricer must suit the instrument
  // type ("Pricer {pricer debug} is incompatible with instrument type {type}"), the grids
  // of a lattice engine must be valid, and no market index may be assigned two models
  // ("Duplicate model assignment for index {index}").
  void validate() const;
  // The model of the first assignment of `index`, in list order; null when there is none.
  const ModelConfiguration* model(const MarketIndex& index) const;

  static PricerConfiguration read(RecordReader& r);
  friend bool operator==(const PricerConfiguration&, const PricerConfiguration&) = default;
};

// The written form: keys in field order, every field written, defaults included.
JsonNode write_json(const PricerConfiguration& configuration);
// Compact JSON text; a non-finite standard_deviations is written as null.
std::string to_json_text(const PricerConfiguration& configuration);

// The first configuration of `type` in list order, or null.
const PricerConfiguration* find_pricer_configuration(std::span<const PricerConfiguration> configurations,
                                                     InstrumentType type);
// Validates each configuration in list order, a failure wrapped as the context
// "validating pricer configuration for {type}", then refuses a second configuration of
// one type with InvalidValue "Duplicate pricer configuration for instrument type {type}".
void validate_pricer_configurations(std::span<const PricerConfiguration> configurations);

}  // namespace corvane
