#include "context/pricer_configuration.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <unordered_set>

#include "time/day_counter.hpp"
#include "utils/cv_error.hpp"
#include "utils/record_reader.hpp"

namespace corvane {
namespace {

constexpr std::array<VariantSpec, 3> kModelVariants = {{
    {"HullWhite", VariantShape::Struct},
    {"BrownianMotion", VariantShape::Struct},
    {"Lgm", VariantShape::Struct},
}};

constexpr std::array<std::string_view, 3> kModelRecordNames = {
    "struct variant ModelConfiguration::HullWhite",
    "struct variant ModelConfiguration::BrownianMotion",
    "struct variant ModelConfiguration::Lgm",
};

void store_model_parameters(const nlohmann::ordered_json& value, void* destination) {
  *static_cast<nlohmann::ordered_json*>(destination) = value;
}

bool allows(InstrumentType type, PricerKind pricer) {
  using T = InstrumentType;
  using P = PricerKind;
  switch (type) {
    case T::FixedRateBond: return pricer == P::Bond;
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

nlohmann::ordered_json time_grid_json(const TimeGridConfiguration& grid) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["steps_per_year"] = grid.steps_per_year;
  j["max_steps"] = grid.max_steps;
  j["day_counter"] = std::string(grid.day_counter.name());
  return j;
}

nlohmann::ordered_json fourier_grid_json(const FourierGridConfiguration& grid) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["points"] = grid.points;
  j["standard_deviations"] = grid.standard_deviations;
  return j;
}

nlohmann::ordered_json pricer_json(const PricerImplementation& pricer) {
  const std::string kind(name(pricer.kind()));
  const TimeGridConfiguration* time_grid = pricer.time_grid();
  if (time_grid == nullptr) return kind;
  nlohmann::ordered_json fields = nlohmann::ordered_json::object();
  fields["time_grid"] = time_grid_json(*time_grid);
  if (const FourierGridConfiguration* fourier = pricer.fourier_grid()) fields["fourier_grid"] = fourier_grid_json(*fourier);
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j[kind] = std::move(fields);
  return j;
}

}  // namespace

ModelRecord ModelRecord::read(RecordReader& r) {
  auto [index, content] = r.read_variant(kModelVariants);
  nlohmann::ordered_json parameters;
  content.read_json_form(&store_model_parameters, &parameters);
  if (!parameters.is_object()) content.fail_invalid_type(kModelRecordNames.at(index));
  nlohmann::ordered_json record = nlohmann::ordered_json::object();
  record[std::string(kModelVariants.at(index).name)] = std::move(parameters);
  return {record.dump()};
}

PricingModelConfiguration PricingModelConfiguration::read(RecordReader& r) {
  std::optional<MarketIndex> market_index;
  std::optional<ModelRecord> model;
  r.read_struct("PricingModelConfiguration", {required_field("market_index", market_index), required_field("model", model)},
                UnknownFields::Reject);
  return {std::move(*market_index), std::move(*model)};
}

PricerConfiguration PricerConfiguration::read(RecordReader& r) {
  std::optional<InstrumentType> instrument_type;
  std::optional<PricerImplementation> pricer;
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
  if (const TimeGridConfiguration* time_grid = pricer.time_grid()) time_grid->validate();
  if (const FourierGridConfiguration* fourier = pricer.fourier_grid()) fourier->validate();
  std::unordered_set<MarketIndex> seen;
  seen.reserve(models.size());
  for (const PricingModelConfiguration& entry : models) {
    if (!seen.insert(entry.market_index).second) {
      throw CvError::invalid_value("Duplicate model assignment for index " + entry.market_index.to_string());
    }
  }
}

const ModelRecord* PricerConfiguration::model(const MarketIndex& index) const {
  const auto found = std::find_if(models.begin(), models.end(),
                                  [&](const PricingModelConfiguration& entry) { return entry.market_index == index; });
  return found == models.end() ? nullptr : &found->model;
}

void to_json(nlohmann::ordered_json& out, const PricerConfiguration& configuration) {
  nlohmann::ordered_json models = nlohmann::ordered_json::array();
  for (const PricingModelConfiguration& entry : configuration.models) {
    nlohmann::ordered_json item = nlohmann::ordered_json::object();
    item["market_index"] = entry.market_index;
    item["model"] = nlohmann::ordered_json::parse(entry.model.json);
    models.push_back(std::move(item));
  }
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["instrument_type"] = std::string(name(configuration.instrument_type));
  j["pricer"] = pricer_json(configuration.pricer);
  j["models"] = std::move(models);
  out = std::move(j);
}

std::string to_json_text(const PricerConfiguration& configuration) {
  return nlohmann::ordered_json(configuration).dump();
}

const PricerConfiguration* find_pricer_configuration(std::span<const PricerConfiguration> configurations,
                                                     InstrumentType type) {
  for (const PricerConfiguration& configuration : configurations) {
    if (configuration.instrument_type == type) return &configuration;
  }
  return nullptr;
}

void validate_pricer_configurations(std::span<const PricerConfiguration> configurations) {
  std::array<bool, kInstrumentTypeCount> seen{};
  for (const PricerConfiguration& configuration : configurations) {
    const std::string type(name(configuration.instrument_type));
    try {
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
