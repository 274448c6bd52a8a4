#include "scripting/product/script_valuation.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <variant>

#include "ad/tape.hpp"
#include "ad/tape_scopes.hpp"
#include "models/hull_white_clock.hpp"
#include "models/lgm/lgm_market_model.hpp"
#include "rates/plain_curve.hpp"
#include "rates/reclocked_curve.hpp"
#include "scripting/nodes/node.hpp"
#include "scripting/runtime/script_engine.hpp"
#include "simulations/simulation_configuration.hpp"
#include "utils/cv_error.hpp"

namespace corvane {
namespace {

bool is_rate_model(const ModelConfiguration& model) { return model.hull_white() != nullptr || model.lgm() != nullptr; }

void assign(std::vector<std::pair<MarketIndex, ModelConfiguration>>& models, const MarketIndex& index,
            const ModelConfiguration& model) {
  const auto it = std::find_if(models.begin(), models.end(), [&](const auto& entry) { return entry.first == index; });
  if (it != models.end()) {
    it->second = model;
  } else {
    models.emplace_back(index, model);
  }
}

MarketIndex discount_index_of(const ScriptedProduct& product, const PricingContext& context) {
  if (product.discount_index) return *product.discount_index;
  const SingleCurveCSADiscountPolicy policy = context.csa_policy();
  if (product.currency == policy.collateral_currency()) return policy.collateral_index();
  throw CvError::plain("scripts outside the context base currency require an explicit discount_index");
}

// The clock the script's LGM market runs on: the Hull-White clock when one of its rate
// models is calibrated, since its sigmas were solved on it, else the discount curve's day
// counter.
DayCounter market_clock(const std::vector<std::pair<MarketIndex, ModelConfiguration>>& models,
                        DayCounter discount_day_counter) {
  for (const auto& [index, model] : models) {
    const bool calibrated = (model.hull_white() != nullptr && model.hull_white()->parameter_source.calibration()) ||
                            (model.lgm() != nullptr && model.lgm()->parameter_source.calibration());
    if (calibrated) return kHullWhiteClock;
  }
  return discount_day_counter;
}

// A Hull-White assignment serves as the LGM model with lambda = alpha.
ModelConfiguration::Lgm as_lgm(const MarketIndex& index, const ModelConfiguration& model) {
  if (const auto* lgm = model.lgm()) return *lgm;
  if (const auto* hw = model.hull_white()) return {hw->alpha, hw->parameter_source};
  throw CvError::plain("script rate model '" + index.to_string() + "' must be Lgm or HullWhite");
}

// What a read of a spot or an exchange rate, or a payment in another currency, looks like
// in the script; empty for a read the rate models answer.
std::string read_beyond_rates(const Node& node, Currency currency) {
  if (node.kind() == NodeKind::Pays) {
    const std::optional<Currency> paid_in = node.pays().currency;
    return paid_in && *paid_in != currency ? "a payment in " + std::string(as_str(*paid_in)) : std::string();
  }
  if (node.kind() != NodeKind::Spot) return {};
  const SpotData& spot = node.spot();
  std::string text;
  if (const auto* pair = std::get_if<FxPairTarget>(&spot.target)) {
    if (pair->base == pair->quote) return {};
    text = "Spot(\"" + std::string(as_str(pair->base)) + "\", \"" + std::string(as_str(pair->quote)) + "\"";
  } else {
    text = "Spot(\"" + std::get<std::string>(spot.target) + "\"";
  }
  if (spot.date) text += ", \"" + spot.date->to_string() + "\"";
  return text + ")";
}

std::string first_read_beyond_rates(const Node& node, Currency currency) {
  if (std::string found = read_beyond_rates(node, currency); !found.empty()) return found;
  for (const Node& child : node.children()) {
    if (std::string found = first_read_beyond_rates(child, currency); !found.empty()) return found;
  }
  if (node.kind() == NodeKind::Index || node.kind() == NodeKind::For) return first_read_beyond_rates(node.operand(), currency);
  return {};
}

// Only rates are simulated here, so a spot, an exchange rate or a payment in another
// currency would have nothing to read on the paths: it is refused before any path, naming
// the read and its event.
void refuse_reads_beyond_rates(const ScriptEngine& engine, Currency currency) {
  for (const Event& event : engine.events().events()) {
    const std::string read = first_read_beyond_rates(event.root, currency);
    if (read.empty()) continue;
    throw CvError::plain(read + " in the script event dated " + event.date.to_string() +
                         " has no simulated value: evaluate_script simulates rates only (Df, RateIndex and payments "
                         "in " + std::string(as_str(currency)) + ")");
  }
}

}  // namespace

std::vector<std::pair<MarketIndex, ModelConfiguration>> script_rate_models(const ScriptedProduct& product,
                                                                           const PricingContext& context) {
  std::vector<std::pair<MarketIndex, ModelConfiguration>> models;
  const ConstructedElementStore& elements = context.constructed_elements();
  for (const PricerConfiguration& configuration : context.pricer_configurations()) {
    for (const DiscountCurveElement* element : sorted_elements(elements.discount_curves)) {
      const ModelConfiguration* model = configuration.model(element->market_index());
      if (model != nullptr && is_rate_model(*model)) assign(models, element->market_index(), *model);
    }
  }
  for (const SimulationConfiguration& simulation : context.simulation_configurations()) {
    if (is_rate_model(simulation.model)) assign(models, simulation.market_index, simulation.model);
  }
  for (const PricingModelConfiguration& entry : product.models) assign(models, entry.market_index, entry.model);
  std::stable_sort(models.begin(), models.end(), [](const auto& a, const auto& b) {
    const std::string ta = a.first.to_string();
    const std::string tb = b.first.to_string();
    if (ta != tb) return ta < tb;
    return a.first.debug_string() < b.first.debug_string();
  });
  return models;
}

std::vector<std::pair<std::string, double>> evaluate_scripted_product(const ScriptedProduct& product,
                                                                      const PricingContext& context,
                                                                      std::uint64_t n_paths, std::uint64_t seed) {
  const MarketIndex discount_index = discount_index_of(product, context);
  const auto models = script_rate_models(product, context);
  if (std::none_of(models.begin(), models.end(), [&](const auto& m) { return m.first == discount_index; })) {
    throw CvError::plain("no rate model configured for script discount index '" + discount_index.to_string() +
                                 "'; supply script.models or context model configurations");
  }
  const ConstructedElementStore& elements = context.constructed_elements();
  std::vector<const DiscountCurveElement*> curves;
  for (const auto& [index, model] : models) {
    const DiscountCurveElement* element = elements.discount_curve(index);
    if (element == nullptr) {
      throw CvError::plain("no bootstrapped curve for script model '" + index.to_string() + "'");
    }
    curves.push_back(element);
  }
  const DayCounter day_counter = market_clock(models, elements.discount_curve(discount_index)->curve().day_counter());

  // A script's leaves, curve pillars and last path would otherwise pile up call after call
  // inside one priced block.
  const TapeLengthGuard guard;
  // The curves may hold nodes of a tape rewound since they were built; as a pricer does,
  // the valuation starts from fresh pillars.
  if (Tape::is_recording()) {
    for (const DiscountCurveElement* element : curves) element->curve_mut().put_pillars_on_tape();
  }
  // Each curve read on the market's clock; reserved first, so the views stay where they are.
  std::vector<ReclockedCurve<Dual>> on_clock;
  on_clock.reserve(curves.size());
  for (const DiscountCurveElement* element : curves) on_clock.emplace_back(element->curve(), day_counter);
  LgmMarketModel market(product.currency, discount_index, context.evaluation_date(), day_counter);
  market.set_n_paths(n_paths);
  market.set_seed(seed);
  for (std::size_t k = 0; k < models.size(); ++k) {
    const auto& [index, model] = models[k];
    const ModelConfiguration::Lgm lgm = as_lgm(index, model);
    if (!std::isfinite(lgm.lambda) || lgm.lambda < 0.0) {
      throw CvError::plain("rate model mean reversion must be finite and non-negative");
    }
    // The plain model only finds the volatilities, fixed or calibrated; the simulated
    // model runs on the AD curve itself, with sigmas and lambda as tape leaves.
    const DiscountTermStructure<double> plain_curve = plain_discount_curve(*curves[k], day_counter);
    const LgmRateModel<double> plain = LgmRateModel<double>::from_configuration(
        ModelConfiguration(lgm), plain_curve, elements.volatility_elements(), context.effective_quote_store(),
        context.quote_level);
    LgmRateModel<Dual>::SigmaSchedule schedule;
    for (const auto& [time, sigma] : plain.sigma_schedule()) schedule.emplace_back(time, Dual(sigma));
    market.add_curve_model(index, LgmRateModel<Dual>::new_piecewise(Dual(plain.lambda()), std::move(schedule),
                                                                   on_clock[k]));
  }

  const ScriptEngine engine(product.event_stream(), context.evaluation_date(), product.currency, discount_index);
  refuse_reads_beyond_rates(engine, product.currency);
  const auto means = engine.evaluate(market, product.result_variable);
  std::vector<std::pair<std::string, double>> ordered;
  for (const std::string& name : engine.variable_names()) {
    const auto it = means.find(name);
    if (it != means.end()) ordered.emplace_back(name, it->second);
  }
  return ordered;
}

}  // namespace corvane
