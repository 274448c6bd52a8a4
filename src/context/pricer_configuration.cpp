/*
 * Reads, checks, searches and writes the choice of pricer and models for an instrument type.
 * Reading accepts any well-formed combination; validation then tests the pricer against a fixed
 * compatibility table, the grids against their bounds and the model list for repeated indices. The
 * list-wide validation runs these checks on each entry and adds the rule of one configuration per
 * instrument type. Lookups return the first match, so they are unambiguous once validation has
 * passed.
 */
#include "context/pricer_configuration.hpp"

#include <algorithm>
#include <array>
#include <unordered_set>

#include "time/day_counter.hpp"
#include "utils/cv_error.hpp"
#include "utils/record_reader.hpp"

namespace corvane {
namespace {

// The compatibility table behind validate(). BlackMonteCarlo, for instance, is accepted for a
// CapFloor but refused for a EuropeanSwaption. An instrument type without a case falls through to
// false, so a new type is refused with every pricer until it is given one.
bool allows(InstrumentType type, PricerKind pricer) {
  using T = InstrumentType;
  using P = PricerKind;
  switch (type) {
    case T::FixedRateBond: return pricer == P::Bond;
    // Both accepted engines carry a time grid, so a configuration of this type has lattice
    // settings for validate() to check.
    case T::SteppedCouponBond: return pricer == P::TreeBased || pricer == P::BackwardFourierEvolution;
    case T::FloatingRateNote:
    case T::FixedRateDeposit:
    case T::Swap:
    case T::OIS:
    case T::BasisSwap:
    case T::FloatFloatCrossCurrencySwap:
    case T::FixFloatCrossCurrencySwap: return pricer == P::DiscountedCashflow;
    case T::FxForward: return pricer == P::FxForward;
    case T::FxEuropeanOption:
    case T::EquityEuropeanOption:
    case T::CapFloor:
    case T::CapletFloorlet:
      return pricer == P::BlackClosedForm || pricer == P::BlackMonteCarlo || pricer == P::HullWhiteClosedForm;
    case T::CreditDefaultSwap: return pricer == P::CreditDefaultSwap;
    case T::EuropeanSwaption: return pricer == P::BlackClosedForm || pricer == P::HullWhiteClosedForm;
    case T::RateFutures: return pricer == P::RateFutures;
  }
  return false;
}

JsonNode time_grid_json(const TimeGridConfiguration& grid) {
  JsonNode j = json_object();
  add_member(j, "steps_per_year", json_unsigned(grid.steps_per_year));
  add_member(j, "max_steps", json_unsigned(grid.max_steps));
  add_member(j, "day_counter", json_string(std::string(grid.day_counter.name())));
  return j;
}

JsonNode fourier_grid_json(const FourierGridConfiguration& grid) {
  JsonNode j = json_object();
  add_member(j, "points", json_unsigned(grid.points));
  add_member(j, "standard_deviations", json_number(grid.standard_deviations));
  return j;
}

// Writes the two shapes that PricerImplementation::read distinguishes: a kind without grids
// becomes a bare string such as "Bond", a lattice engine an object with one member, {"TreeBased":
// {"time_grid": {...}}}. The presence of a time grid decides which, so a kind with a Fourier grid
// but no time grid would lose it.
JsonNode pricer_json(const PricerImplementation& pricer) {
  std::string kind(name(pricer.kind()));
  const TimeGridConfiguration* time_grid = pricer.time_grid();
  if (time_grid == nullptr) return json_string(std::move(kind));
  JsonNode fields = json_object();
  add_member(fields, "time_grid", time_grid_json(*time_grid));
  if (const FourierGridConfiguration* fourier = pricer.fourier_grid()) {
    add_member(fields, "fourier_grid", fourier_grid_json(*fourier));
  }
  JsonNode j = json_object();
  add_member(j, std::move(kind), std::move(fields));
  return j;
}

}  // namespace

PricingModelConfiguration PricingModelConfiguration::read(RecordReader& r) {
  std::optional<MarketIndex> market_index;
  std::optional<ModelConfiguration> model;
  r.read_struct("PricingModelConfiguration", {required_field("market_index", market_index), required_field("model", model)},
                UnknownFields::Reject);
  // Dereferencing both optionals relies on read_struct not returning while a required field is
  // still unset.
  return {std::move(*market_index), std::move(*model)};
}

PricerConfiguration PricerConfiguration::read(RecordReader& r) {
  std::optional<InstrumentType> instrument_type;
  std::optional<PricerImplementation> pricer;
  // Starts empty and is read as a defaulted field, so a configuration without models is accepted.
  std::vector<PricingModelConfiguration> models;
  r.read_struct("PricerConfiguration",
                {required_field("instrument_type", instrument_type), required_field("pricer", pricer),
                 defaulted_field("models", models)},
                UnknownFields::Reject);
  return {*instrument_type, std::move(*pricer), std::move(models)};
}

void PricerConfiguration::validate() const {
  if (!allows(instrument_type, pricer.kind())) {
    throw CvError::invalid_value("Pricer " + pricer.debug_string() + " is incompatible with instrument type " +
                                 std::string(name(instrument_type)));
  }
  // The accessors give null for kinds that carry no grid, which skips the check for them.
  if (const TimeGridConfiguration* time_grid = pricer.time_grid()) time_grid->validate();
  if (const FourierGridConfiguration* fourier = pricer.fourier_grid()) fourier->validate();
  std::unordered_set<MarketIndex> seen;
  seen.reserve(models.size());
  for (const PricingModelConfiguration& entry : models) {
    // The insert reports false when the index is already present. Without this refusal a second
    // assignment would be silently ignored, since model() stops at the first match.
    if (!seen.insert(entry.market_index).second) {
      throw CvError::invalid_value("Duplicate model assignment for index " + entry.market_index.to_string());
    }
  }
}

// The pointer refers into the models vector, so changing that vector or destroying the
// configuration can leave it dangling.
const ModelConfiguration* PricerConfiguration::model(const MarketIndex& index) const {
  const auto found = std::find_if(models.begin(), models.end(),
                                  [&](const PricingModelConfiguration& entry) { return entry.market_index == index; });
  return found == models.end() ? nullptr : &found->model;
}

JsonNode write_json(const PricerConfiguration& configuration) {
  JsonNode models = json_array();
  for (const PricingModelConfiguration& entry : configuration.models) {
    JsonNode item = json_object();
    add_member(item, "market_index", write_json(entry.market_index));
    add_member(item, "model", write_json(entry.model));
    models.items.push_back(std::move(item));
  }
  JsonNode j = json_object();
  add_member(j, "instrument_type", json_string(std::string(name(configuration.instrument_type))));
  add_member(j, "pricer", pricer_json(configuration.pricer));
  add_member(j, "models", std::move(models));
  return j;
}

std::string to_json_text(const PricerConfiguration& configuration) { return json_dump(write_json(configuration)); }

// The result points into the caller's array and lives no longer than that array does.
const PricerConfiguration* find_pricer_configuration(std::span<const PricerConfiguration> configurations,
                                                     InstrumentType type) {
  for (const PricerConfiguration& configuration : configurations) {
    if (configuration.instrument_type == type) return &configuration;
  }
  return nullptr;
}

void validate_pricer_configurations(std::span<const PricerConfiguration> configurations) {
  // One flag per instrument type, indexed by the enumeration's value, which makes the duplicate
  // test a single lookup.
  std::array<bool, kInstrumentTypeCount> seen{};
  for (const PricerConfiguration& configuration : configurations) {
    const std::string type(name(configuration.instrument_type));
    try {
      // Runs before the duplicate test, so an entry that fails both reports its own fault: with
      // two Swap entries, the second using the Bond pricer, the error is the wrapped
      // incompatibility and not the duplicate.
      configuration.validate();
    } catch (const CvError& e) {
      throw CvError::context("validating pricer configuration for " + type, e);
    }
    bool& already = seen.at(static_cast<std::size_t>(configuration.instrument_type));
    if (already) throw CvError::invalid_value("Duplicate pricer configuration for instrument type " + type);
    already = true;
  }
}

}  // namespace corvane
