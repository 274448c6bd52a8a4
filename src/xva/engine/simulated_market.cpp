#include "xva/engine/simulated_market.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "ad/tape_scopes.hpp"
#include "context/pricing_context.hpp"
#include "indices/rate_index_details.hpp"
#include "models/hull_white.hpp"
#include "models/lgm/lgm_law.hpp"
#include "models/lgm/lgm_market_model.hpp"
#include "models/lgm/lgm_numeraire_range.hpp"
#include "quotes/fx_store.hpp"
#include "rates/bootstrapping/currency_discountable.hpp"
#include "utils/cv_error.hpp"
#include "utils/internal_fault.hpp"
#include "utils/number_text.hpp"
#include "volatility/model_calibration_configuration.hpp"
#include "volatility/volatility_elements.hpp"
#include "xva/engine/calibration_node_weights.hpp"
#include "xva/engine/fx_correlation.hpp"
#include "xva/netting_set_failure.hpp"

namespace corvane {

namespace {

// Live answers (before their claim's payment) whose terms a market stores once: some hundred
// bytes of terms and tape each, so a few hundred MB per worker at the cap.
constexpr std::size_t kStoredXvaAnswers = 2'000'000;

std::optional<Currency> currency_of(const MarketIndex& index) {
  if (!index.is_rate_index()) return std::nullopt;
  return index.rate_index_details()->currency();
}

LgmResolvedParams calibrated_params(const PricingContext& context, const LgmModelConfig& config,
                                    const ModelCalibrationConfiguration& calibration,
                                    const DiscountTermStructure<double>& curve, const std::string& driver_instead) {
  const std::string name = config.market_index.to_string();
  if (!config.lambda) {
    throw CvError::invalid_value("LgmModelConfig for " + name + " must set `lambda` to calibrate" + driver_instead);
  }
  // Without its source the calibration would fail naming only the surface or cube: what the
  // context lacks is said here, with the config that asked for it.
  const VolatilityElementsView volatilities = context.constructed_elements().volatility_elements();
  const MarketIndex& source = calibration.source.market_index;
  const bool is_cube = calibration.source.kind == CalibrationSourceKind::Cube;
  if (is_cube ? !volatilities.cubes.contains(source) : !volatilities.surfaces.contains(source)) {
    const std::string kind = is_cube ? "cube" : "surface";
    throw CvError::not_found("LgmModelConfig for " + name + " calibrates to the volatility " + kind + " of " +
                             source.to_string() + ", which the context has not built; build it in the context (a " +
                             (is_cube ? "VolatilityCubeConfiguration" : "VolatilitySurfaceConfiguration") + " for " +
                             source.to_string() + "), or give " + name + " a `Fixed` parameter_source");
  }
  HullWhite model;
  model.alpha = *config.lambda;
  model.calibrate_with_configuration(calibration, context.constructed_elements().volatility_elements(),
                                     context.effective_quote_store(), curve, context.quote_level);
  if (!model.vol_func) throw CvError::unexpected("Calibration produced no vol function");
  LgmResolvedParams params;
  params.lambda = *config.lambda;
  params.sigma_schedule = model.vol_func->schedule;
  if (!model.calibration_quality || !model.vol_func->dependence) {
    throw CvError::unexpected("Calibration produced no records or no dependence");
  }
  const auto& records = model.calibration_quality->records;
  params.dependence = model.vol_func->dependence;
  for (const HullWhiteCalibrationRecord& record : records) params.market_vols.push_back(record.market_vol);
  // A record's volatility is read at the basket's strike, so it moves with the quotes of
  // the nodes around that strike, not necessarily with the quote it is named after: the
  // records' volatilities are the source's nodes weighted, reported under the node labels.
  const auto weights = calibration_node_weights(calibration, context.constructed_elements().volatility_elements(),
                                                records);
  if (!weights) return params;
  std::vector<VolPillar> pillars;
  std::vector<std::vector<double>> read(records.size());
  for (std::size_t q = 0; q < weights->labels.size(); ++q) {
    const bool is_read = std::any_of(weights->weights.begin(), weights->weights.end(),
                                     [&](const std::vector<double>& w) { return w[q] != 0.0; });
    if (!is_read) continue;
    pillars.push_back({weights->labels[q], weights->node_values[q]});
    for (std::size_t j = 0; j < records.size(); ++j) read[j].push_back(weights->weights[j][q]);
  }
  params.vol_pillars = std::move(pillars);
  params.vol_weights = std::move(read);
  return params;
}

LgmResolvedParams fixed_params(const LgmModelConfig& config, const GaussianRateModelParameters& fixed,
                               const std::string& driver_instead) {
  if (!std::isfinite(fixed.sigma) || fixed.sigma < 0.0) {
    throw CvError::invalid_value("Gaussian short-rate sigma must be finite and non-negative, got " +
                                 display_number_text(fixed.sigma));
  }
  if (!config.lambda) {
    throw CvError::invalid_value("LgmModelConfig for " + config.market_index.to_string() + " must set `lambda`" +
                                 driver_instead);
  }
  LgmResolvedParams params;
  params.sigma_schedule = {{0.0, fixed.sigma}};
  params.lambda = *config.lambda;
  return params;
}

// The failure of request `r` of the run's list as the failure of the first claim that asks for
// it, which is where the merged list placed it; as it is when no claim asks for it.
[[noreturn]] void fail_for_request(const CvError& error, std::size_t r, const NettingSets& netting_sets) {
  for (const auto& [name, set] : netting_sets) {
    for (const ContingentClaim& claim : set.claims()) {
      if (!claim.request_offset() || r < *claim.request_offset()) continue;
      std::size_t requests = 1;  // its own; a scripted claim's script's follow it
      if (const auto* scripted = claim.evaluation_strategy().get_if<ClaimEvaluationStrategy::Scripted>()) {
        requests += scripted->payment.script->requests().size();
      }
      if (r - *claim.request_offset() < requests) throw NettingSetFailure(error, name, claim.trade_id());
    }
  }
  throw error;
}

// A simulated curve is read by the market model on the model's own times.
CurveSnapshot simulated_curve(const PricingContext& context, const MarketIndex& index, DayCounter model_time) {
  CurveSnapshot snapshot = snapshot_curve_data(context, index);
  if (!snapshot.keeps_factors_on(model_time)) {
    throw CvError::invalid_value("Curve " + index.to_string() + " counts time on " +
                                 std::string(snapshot.day_counter.name()) + ", which the XVA model's " +
                                 std::string(model_time.name()) +
                                 " times do not follow between its nodes; bootstrap it on Actual360 or Actual365 "
                                 "to simulate it");
  }
  return snapshot;
}

// Why a context cannot bootstrap `index`, where it cannot: a curve of flows under collateral in
// another currency than the context's own is one its instruments never discount on (under USD
// collateral a USD flow discounts on SOFR, never on COLL:USD/EUR), so bootstrapping it would
// leave its nodes unsolved. Only a context holding collateral in that currency builds it.
std::optional<std::string> unbuildable_in_context(const MarketIndex& index, Currency context_collateral) {
  const auto currencies = index.collateral_currencies();
  if (!currencies || currencies->second == context_collateral) return std::nullopt;
  const std::string flows = currency_code(currencies->first);
  const std::string collateral = currency_code(currencies->second);
  const std::optional<MarketIndex> overnight = overnight_index(currencies->second);
  const std::string policy =
      overnight ? " (SingleCurveCSADiscountPolicy(" + collateral + ", " + overnight->to_string() + "))" : "";
  return "the context, whose CSA policy holds collateral in " + currency_code(context_collateral) +
         ", cannot bootstrap " + index.to_string() + ": only a context whose CSA policy holds collateral in " +
         collateral + policy + " discounts " + flows + " flows under " + collateral +
         " collateral, and so builds their curve";
}

// The curve an LgmModelConfig simulates, which the context must have bootstrapped.
CurveSnapshot configured_curve(const PricingContext& context, const MarketIndex& index, DayCounter model_time,
                               Currency context_collateral) {
  if (context.constructed_elements().discount_curve(index) == nullptr) {
    const std::string name = index.to_string();
    const std::string lead = "LgmModelConfig for " + name + " simulates the curve of " + name +
                             ", which the context has not bootstrapped; ";
    if (const auto why = unbuildable_in_context(index, context_collateral)) {
      throw CvError::not_found(lead + *why + "; leave " + name + " out of model_configs, or run in such a context");
    }
    throw CvError::not_found(lead + "bootstrap " + name + " in the context (a CurveConfiguration for " + name +
                             "), or leave " + name + " out of model_configs");
  }
  return simulated_curve(context, index, model_time);
}

// The rate factor each currency's curves will move with, read from the configuration before
// any model is resolved, as choose_rate_factors settles it: the base curve for the base
// currency and, for an FX model's currency, its first LgmModelConfig of a rate index of that
// currency without `driver`.
std::map<Currency, MarketIndex> configured_factors(const XvaEngineConfig& config, const MarketIndex& base_index,
                                                   Currency base_currency) {
  std::map<Currency, MarketIndex> factors{{base_currency, base_index}};
  for (const FxModelConfig& fx : config.fx_configs) {
    const auto first = std::ranges::find_if(config.model_configs, [&](const LgmModelConfig& model) {
      return !model.driver && currency_of(model.market_index) == fx.foreign_currency;
    });
    if (first != config.model_configs.end()) factors.emplace(fx.foreign_currency, first->market_index);
  }
  return factors;
}

// What an LgmModelConfig lacking `lambda` or `parameter_source` may give instead of both, where
// it is no factor: its currency's factor as `driver`. A factor, or a curve of a currency with
// none, has no such choice (its `driver` would be refused in turn).
std::string driver_instead(const MarketIndex& index, const std::map<Currency, MarketIndex>& factors,
                           Currency base_currency) {
  const Currency currency = curve_currency(index).value_or(base_currency);
  const auto factor = factors.find(currency);
  if (factor == factors.end() || factor->second == index) return "";
  return " (or give it `driver` " + factor->second.to_string() + ", the " + currency_code(currency) +
         " rate factor, without `lambda` and `parameter_source`)";
}

// What an FX model of `currency` lacks when no LgmModelConfig gives the currency a rate
// factor, with the config to add: for a curve of the context when it has one. A curve of the
// currency configured with `driver` becomes the factor by a law of its own instead (a second
// config for it would be refused as a duplicate).
CvError missing_fx_rate_model(const PricingContext& context, Currency currency,
                              std::span<const LgmModelConfig> configs) {
  const std::string own = " with its own `lambda` and `parameter_source`";
  const std::string needs = "FxModelConfig for " + currency_code(currency) + " needs a rate model of " +
                            currency_code(currency) + " for its spot to move with: ";
  for (const LgmModelConfig& model : configs) {
    if (model.driver && currency_of(model.market_index) == currency) {
      return CvError::not_found(needs + "give the LgmModelConfig for " + model.market_index.to_string() + own +
                                " in place of `driver`");
    }
  }
  std::vector<std::string> candidates;
  for (const auto& [index, element] : context.constructed_elements().discount_curves) {
    if (currency_of(index) == currency) candidates.push_back(index.to_string());
  }
  std::ranges::sort(candidates);
  if (candidates.empty()) {
    return CvError::not_found(needs + "bootstrap the curve of a " + currency_code(currency) +
                              " rate index in the context and add an LgmModelConfig for it" + own);
  }
  return CvError::not_found(needs + "add an LgmModelConfig for " + candidates.front() + own);
}

LgmLaw law_of(const LgmResolvedParams& params) { return {params.lambda, params.sigma_schedule}; }

// The start of what to add for a curve `name` of a currency the run has no rate factor of;
// the caller ends it with what the curve itself needs.
std::string no_factor_remedy(const std::string& name, Currency currency) {
  const std::string ccy = currency_code(currency);
  return "the run simulates no " + ccy + " rate factor for " + name + " to move with, which only an FxModelConfig for " +
         ccy + " brings; add one, with an LgmModelConfig of `lambda` and `parameter_source` for a " + ccy +
         " curve as its factor, and ";
}

}  // namespace

SimulatedMarket SimulatedMarket::create(const PricingContext& context, XvaEngineConfig config) {
  config.validate();
  // Reading the context (its FX rates are AD numbers) must not record into a recording the
  // caller may have running on this thread.
  const RecordingPause paused;
  const SingleCurveCSADiscountPolicy policy = context.csa_policy();
  SimulatedMarket market(policy.collateral_index(), policy.collateral_currency());
  market.frequency_ = config.frequency;

  const std::map<Currency, MarketIndex> factors = configured_factors(config, market.base_index_, market.base_currency_);
  for (const LgmModelConfig& model : config.model_configs) {
    if (model.driver) continue;
    CurveSnapshot snapshot = configured_curve(context, model.market_index, market.day_counter_, market.base_currency_);
    const std::string instead = driver_instead(model.market_index, factors, market.base_currency_);
    if (!model.parameter_source) {
      throw CvError::invalid_value("LgmModelConfig for " + model.market_index.to_string() +
                                   " must set `parameter_source`" + instead);
    }
    const DiscountTermStructure<double> curve = snapshot.build_plain_curve();
    LgmResolvedParams params =
        model.parameter_source->calibration() != nullptr
            ? calibrated_params(context, model, *model.parameter_source->calibration(), curve, instead)
            : fixed_params(model, *model.parameter_source->fixed_parameters(), instead);
    market.curve_snapshots_.insert_or_assign(model.market_index, std::move(snapshot));
    market.model_params_.insert_or_assign(model.market_index, std::move(params));
    if (std::find(market.rate_model_order_.begin(), market.rate_model_order_.end(), model.market_index) ==
        market.rate_model_order_.end()) {
      market.rate_model_order_.push_back(model.market_index);
    }
  }
  check_fx_correlations(config.fx_configs);
  for (const FxModelConfig& fx : config.fx_configs) {
    if (fx.foreign_currency == market.base_currency_) {
      throw CvError::invalid_value("FxModelConfig foreign currency " + currency_code(fx.foreign_currency) +
                                   " is the base currency, whose flows need no FX model; leave it out of fx_configs");
    }
    // The rate itself is derived again from its chain on each worker's tape; here it is only
    // found, a derived one checked to lie in range.
    if (!context.fx_store().find_fx_rate(fx.foreign_currency, market.base_currency_)) {
      const std::string pair = currency_code(fx.foreign_currency) + "/" + currency_code(market.base_currency_);
      throw CvError::not_found("FX spot not found for " + pair + "; add a " + pair +
                               " rate (or rates it derives from) to the context's FX store");
    }
    market.fx_spot_chains_.insert_or_assign(
        fx.foreign_currency, *context.fx_store().find_fx_chain(fx.foreign_currency, market.base_currency_));
  }
  market.choose_rate_factors(context, config.fx_configs, config.model_configs);
  market.follow_rate_factors(config.model_configs);
  for (const LgmModelConfig& model : config.model_configs) {
    if (!model.driver) continue;
    if (model.lambda || model.parameter_source) {
      throw CvError::invalid_value("LgmModelConfig for " + model.market_index.to_string() +
                                   ": `driver` is mutually exclusive with `lambda` and `parameter_source` because "
                                   "the curve inherits its driver's dynamics");
    }
    const auto driver = market.model_params_.find(*model.driver);
    if (driver == market.model_params_.end()) throw market.unknown_driver(model.market_index, *model.driver);
    // A chain of derived curves follows the model at its root, the one that has sigmas.
    const MarketIndex root = driver->second.driver.value_or(*model.driver);
    market.check_driver_currency(model.market_index, root);
    LgmResolvedParams params;
    params.sigma_schedule = driver->second.sigma_schedule;
    params.driver = root;
    params.lambda = driver->second.lambda;
    market.curve_snapshots_.insert_or_assign(
        model.market_index, configured_curve(context, model.market_index, market.day_counter_, market.base_currency_));
    market.model_params_.insert_or_assign(model.market_index, std::move(params));
  }
  market.choose_fx_forward_curves(context);

  market.credit_curves_ = snapshot_credit_curves(context);
  market.discount_curves_ = snapshot_discount_curves(context);
  market.fixings_ = context.fixing_store();
  market.evaluation_date_ = context.evaluation_date();
  market.fx_configs_ = std::move(config.fx_configs);
  market.n_paths_ = config.n_paths;
  market.seed_ = config.seed;
  return market;
}

void SimulatedMarket::choose_rate_factors(const PricingContext& context, std::span<const FxModelConfig> fx_configs,
                                          std::span<const LgmModelConfig> model_configs) {
  currency_factors_.insert_or_assign(base_currency_, base_index_);
  for (const FxModelConfig& fx : fx_configs) {
    const auto factor = std::ranges::find_if(
        rate_model_order_, [&](const MarketIndex& index) { return currency_of(index) == fx.foreign_currency; });
    if (factor == rate_model_order_.end()) throw missing_fx_rate_model(context, fx.foreign_currency, model_configs);
    currency_factors_.insert_or_assign(fx.foreign_currency, *factor);
  }
}

// The factor a curve of `index` moves with: its currency's, the domestic one for a curve of
// no currency (an Other index); none for a currency the run has no factor of.
std::optional<MarketIndex> SimulatedMarket::factor_for(const MarketIndex& index) const {
  const std::optional<Currency> currency = curve_currency(index);
  if (!currency) return base_index_;
  const auto factor = currency_factors_.find(*currency);
  if (factor == currency_factors_.end()) return std::nullopt;
  return factor->second;
}

CvError SimulatedMarket::no_factor_of(const MarketIndex& index, Currency currency) const {
  return CvError::invalid_value("LgmModelConfig for " + index.to_string() + ": the run simulates no " +
                                currency_code(currency) + " rate factor for this " + currency_code(currency) +
                                " curve to move with, which only an FxModelConfig for " + currency_code(currency) +
                                " brings; add one, or leave " + index.to_string() + " out of model_configs");
}

std::string SimulatedMarket::simulation_remedy(const MarketIndex& index) const {
  const std::string name = index.to_string();
  if (!discount_curves_.contains(index)) {
    if (const auto why = unbuildable_in_context(index, base_currency_)) {
      const auto currencies = index.collateral_currencies();
      return *why + "; hold the netting set's " + currency_code(currencies->first) + " trades under " +
             currency_code(base_currency_) + " collateral, or run the set in such a context";
    }
  }
  const std::string bootstrap =
      discount_curves_.contains(index) ? "" : "bootstrap " + name + " in the context and ";
  const std::optional<MarketIndex> factor = factor_for(index);
  if (!factor) {
    return no_factor_remedy(name, *curve_currency(index)) + bootstrap + "add an LgmModelConfig for " + name +
           " with that factor as `driver`, unless " + name + " is the factor";
  }
  const std::string currency = currency_code(curve_currency(index).value_or(base_currency_));
  if (*factor == index) {
    return bootstrap + "add an LgmModelConfig for " + name + " with `lambda` and `parameter_source`, the " + currency +
           " rate factor";
  }
  const std::string driver = factor->to_string();
  const auto params = model_params_.find(*factor);
  if (params == model_params_.end() || params->second.driver) {
    return bootstrap + "add an LgmModelConfig for " + driver + " with `lambda` and `parameter_source`, the " +
           currency + " rate factor, and one for " + name + " with `driver` " + driver;
  }
  return bootstrap + "add an LgmModelConfig for " + name + " with `driver` " + driver + ", the " + currency +
         " rate factor";
}

std::string SimulatedMarket::rate_factors_text() const {
  std::vector<std::string> factors;
  for (const auto& [currency, factor] : currency_factors_) {
    const auto params = model_params_.find(factor);
    if (params != model_params_.end() && !params->second.driver) {
      factors.push_back(factor.to_string() + " for " + currency_code(currency));
    }
  }
  std::string text;
  for (std::size_t k = 0; k < factors.size(); ++k) {
    text += (k == 0 ? "" : k + 1 == factors.size() ? " and " : ", ") + factors[k];
  }
  return text;
}

CvError SimulatedMarket::unknown_driver(const MarketIndex& index, const MarketIndex& driver) const {
  const std::string name = index.to_string();
  const std::string lead = "Driver model " + driver.to_string() + " for " + name +
                           " must be configured as a non-derived LgmModelConfig; ";
  const std::optional<MarketIndex> factor = factor_for(index);
  if (!factor) {
    return CvError::not_found(lead + no_factor_remedy(name, *curve_currency(index)) + "give " + name +
                              " that factor as `driver`");
  }
  const std::string currency = currency_code(curve_currency(index).value_or(base_currency_));
  const std::string factor_name = factor->to_string();
  if (*factor == index) {
    return CvError::not_found(lead + name + " is the " + currency + " rate factor, which moves by a law of its own: " +
                              "give it `lambda` and `parameter_source` instead of `driver`");
  }
  const auto params = model_params_.find(*factor);
  if (params == model_params_.end() || params->second.driver) {
    return CvError::not_found(lead + "add an LgmModelConfig for " + factor_name +
                              " with `lambda` and `parameter_source`, the " + currency + " rate factor, and give " +
                              name + " `driver` " + factor_name);
  }
  return CvError::not_found(lead + "the run's rate factors, which a driver names, are " + rate_factors_text() +
                            ": give " + name + " `driver` " + factor_name);
}

void SimulatedMarket::follow_rate_factors(std::span<const LgmModelConfig> configs) {
  for (const LgmModelConfig& config : configs) {
    if (config.driver) continue;
    const MarketIndex& index = config.market_index;
    const auto own = model_params_.find(index);
    if (own == model_params_.end() || own->second.driver) continue;
    const std::optional<MarketIndex> factor = factor_for(index);
    if (!factor) throw no_factor_of(index, *curve_currency(index));
    if (*factor == index) continue;
    const auto factor_params = model_params_.find(*factor);
    // Without the base curve's model the run stops before any path ("System (base) discount
    // curve ... not configured").
    if (factor_params == model_params_.end()) continue;
    if (law_of(own->second) != law_of(factor_params->second)) {
      throw CvError::invalid_value(
          "LgmModelConfig for " + index.to_string() + " gives it " + law_of(own->second).text() +
          ", but a run simulates one rate factor per currency and " + index.to_string() + " moves with " +
          factor->to_string() + "'s, by its law (" + law_of(factor_params->second).text() + "), as a fixed spread to " +
          factor->to_string() + "; give it `driver` " + factor->to_string() +
          " instead of its own `lambda` and `parameter_source`");
    }
    LgmResolvedParams follower;
    follower.sigma_schedule = factor_params->second.sigma_schedule;
    follower.lambda = factor_params->second.lambda;
    follower.driver = *factor;
    own->second = std::move(follower);
  }
}

void SimulatedMarket::check_driver_currency(const MarketIndex& index, const MarketIndex& root) const {
  const std::optional<Currency> currency = curve_currency(index);
  const std::optional<Currency> root_currency = curve_currency(root);
  if (!currency || !root_currency || currency == root_currency) return;
  const std::optional<MarketIndex> factor = factor_for(index);
  if (!factor) throw no_factor_of(index, *currency);
  if (*factor == index) {
    throw CvError::invalid_value("LgmModelConfig for " + index.to_string() + ": " + index.to_string() + " is the " +
                                 currency_code(*currency) +
                                 " rate factor, which moves by a law of its own, not with the factor of " +
                                 root.to_string() + ", a " + currency_code(*root_currency) +
                                 " curve; give it `lambda` and `parameter_source` instead of `driver`");
  }
  throw CvError::invalid_value("LgmModelConfig for " + index.to_string() + ": a " + currency_code(*currency) +
                               " curve cannot move with the factor of " + root.to_string() + ", a " +
                               currency_code(*root_currency) + " curve; give it `driver` " + factor->to_string() +
                               ", the " + currency_code(*currency) + " rate factor");
}

void SimulatedMarket::choose_fx_forward_curves(const PricingContext& context) {
  const SingleCurveCSADiscountPolicy policy = context.csa_policy();
  for (const auto& [currency, chain] : fx_spot_chains_) {
    const MarketIndex index = policy.accept(CurrencyDiscountable(currency));
    // Without that curve the context prices no flow of the currency under the base
    // collateral, and the paths carry the forward of the currency's own rate curve.
    if (context.constructed_elements().discount_curve(index) == nullptr) continue;
    fx_forward_curves_.insert_or_assign(currency, index);
    if (!curve_snapshots_.contains(index)) {
      forward_curve_snapshots_.insert_or_assign(index, simulated_curve(context, index, day_counter_));
    }
  }
}

void SimulatedMarket::add_rate_models(const std::vector<std::pair<MarketIndex, const DiscountTermStructure<Dual>*>>& curves,
                                LabelledInputs& inputs, LgmMarketModel& model) const {
  IndexMap<LgmRateModel<Dual>::SigmaSchedule> schedules;
  for (const auto& [index, curve] : curves) {
    const auto params = model_params_.find(index);
    if (params != model_params_.end() && !params->second.driver) {
      schedules.emplace(index, params->second.dualfwd_schedule(inputs, *curve));
    }
  }
  // The market model files each rate index under its currency, a later one replacing an
  // earlier one: derived curves go first and the non-derived ones in reverse configuration
  // order, so a currency's factor is its first non-derived configuration.
  std::vector<std::pair<MarketIndex, const DiscountTermStructure<Dual>*>> ordered;
  for (const auto& entry : curves) {
    const auto params = model_params_.find(entry.first);
    if (params != model_params_.end() && params->second.driver) ordered.push_back(entry);
  }
  for (auto it = rate_model_order_.rbegin(); it != rate_model_order_.rend(); ++it) {
    for (const auto& entry : curves) {
      if (entry.first == *it) ordered.push_back(entry);
    }
  }
  for (const auto& entry : curves) {
    if (std::find(ordered.begin(), ordered.end(), entry) == ordered.end()) ordered.push_back(entry);
  }

  for (const auto& [index, curve] : ordered) {
    const auto params = model_params_.find(index);
    if (params == model_params_.end()) throw CvError::not_found("Model config missing for curve " + index.debug_string());
    const MarketIndex source = params->second.driver.value_or(index);
    const auto schedule = schedules.find(source);
    if (schedule == schedules.end()) {
      throw CvError::not_found("Sigma schedule missing for model " + source.to_string() + " (curve " +
                               index.to_string() + ")");
    }
    model.add_curve_model(index, LgmRateModel<Dual>::new_piecewise(Dual(params->second.lambda), schedule->second, *curve));
    if (params->second.driver) model.add_driver(index, *params->second.driver);
  }
}

void SimulatedMarket::with_model(std::span<const Date> dates, const std::vector<bool>& branches,
                                 std::span<const SimulationRequest> requests,
                                 std::span<const std::optional<Date>> request_dates,
                                 const XvaModelSetup::Body& body) const {
  LabelledInputs inputs;
  std::vector<std::unique_ptr<DiscountTermStructure<Dual>>> curves;
  std::vector<std::pair<MarketIndex, const DiscountTermStructure<Dual>*>> curve_list;
  for (const auto& [index, snapshot] : curve_snapshots_) {
    curves.push_back(std::make_unique<DiscountTermStructure<Dual>>(snapshot.build_dualfwd_curve(day_counter_)));
    if (const auto pillars = curves.back()->pillars()) inputs.insert(inputs.end(), pillars->begin(), pillars->end());
    curve_list.emplace_back(index, curves.back().get());
  }
  // The curves the FX forwards grow on that are not simulated themselves: their quotes reach
  // the sensitivities through the spots' drifts.
  std::vector<std::pair<MarketIndex, const DiscountTermStructure<Dual>*>> forward_curves;
  for (const auto& [index, snapshot] : forward_curve_snapshots_) {
    curves.push_back(std::make_unique<DiscountTermStructure<Dual>>(snapshot.build_dualfwd_curve(day_counter_)));
    if (const auto pillars = curves.back()->pillars()) inputs.insert(inputs.end(), pillars->begin(), pillars->end());
    forward_curves.emplace_back(index, curves.back().get());
  }
  const auto curve_of = [&](const MarketIndex& index) -> const DiscountTermStructure<Dual>* {
    for (const auto* list : {&curve_list, &forward_curves}) {
      for (const auto& [known, curve] : *list) {
        if (known == index) return curve;
      }
    }
    throw InternalFault("XVA engine: no curve for " + index.to_string());
  };
  LgmMarketModel model(base_currency_, base_index_, evaluation_date_, day_counter_);
  model.set_n_paths(n_paths_);
  model.set_seed(seed_);
  // Exposures decades out deflated by the model's own numeraire spread like exp(H^2 zeta),
  // beyond what paths can average; the numeraire rolled over the run's calendar keeps them
  // usable, and a date's numeraire reads only the calendar dates before it, the same in a
  // set's run alone (docs/xva.md, "Long-dated runs").
  model.set_rolled_numeraire(true);
  // The layout set below is final, so its path-independent terms are recorded once per
  // market and shared by its paths instead of each path recording its own.
  model.set_stored_answer_limit(kStoredXvaAnswers);
  add_rate_models(curve_list, inputs, model);

  // Each stored rate an FX spot derives from is a leaf once, labelled by its own pair as the
  // FX store labels it ("EUR/USD"), and a spot the store derives (an inverse, a cross) is the
  // function of those leaves: its sensitivity falls on rates a user can move. The curves
  // built from a stored rate (a collateral curve from FX forwards) label its pillar alike, so
  // the rate's sensitivity is reported once, the path's spot and the curves' parts summed.
  std::map<std::pair<Currency, Currency>, Dual> stored_rates;
  for (const FxModelConfig& fx : fx_configs_) {
    const LgmRateModel<Dual>* domestic = model.rate_model(base_index_);
    if (domestic == nullptr) throw CvError::not_found("Domestic rate model not found for FX");
    const auto factor = currency_factors_.find(fx.foreign_currency);
    const LgmRateModel<Dual>* foreign = factor == currency_factors_.end() ? nullptr : model.rate_model(factor->second);
    if (foreign == nullptr || foreign == domestic) {
      throw InternalFault("XVA engine: no rate factor for FX currency " + currency_code(fx.foreign_currency));
    }
    const auto chain = fx_spot_chains_.find(fx.foreign_currency);
    if (chain == fx_spot_chains_.end()) {
      throw CvError::not_found("FX spot missing for currency " + currency_code(fx.foreign_currency));
    }
    const std::string pair = currency_code(fx.foreign_currency) + currency_code(base_currency_);
    // The leaves in the order volatility, stored rates.
    const Dual volatility(fx.fx_vol);
    std::vector<Dual> rates;
    rates.reserve(chain->second.size());
    for (const FxChainLink& link : chain->second) {
      const auto [at, added] = stored_rates.try_emplace({link.base, link.quote}, link.rate);
      if (added) inputs.emplace_back(fx_pillar_label(link.base, link.quote), at->second);
      rates.push_back(at->second);
    }
    const Dual spot = fx_rate_along(chain->second, rates);
    const auto forward = fx_forward_curves_.find(fx.foreign_currency);
    LgmFxModel<Dual> component{domestic, foreign, volatility, spot,
                               forward == fx_forward_curves_.end() ? nullptr : curve_of(forward->second)};
    inputs.emplace_back("FX." + pair + ".vol", component.sigma);
    model.add_fx_model(fx.foreign_currency, std::move(component));
  }
  model.rebuild_path_layout();
  if (!fx_configs_.empty()) {
    model.set_correlation(fx_correlation(model.layout(), fx_configs_));
    model.rebuild_path_layout();
  }
  // Requests first, then dates: each rebuild records the terms of the layout so far, and
  // dates before requests recorded every date's numeraire terms twice.
  model.set_dated_requests({requests.begin(), requests.end()},
                           request_dates.size() == requests.size()
                               ? std::vector<std::optional<Date>>(request_dates.begin(), request_dates.end())
                               : std::vector<std::optional<Date>>(requests.size()));
  model.set_branching_evaluation_dates({dates.begin(), dates.end()}, branches);
  body(model, inputs);
}

void SimulatedMarket::check_numeraire(std::span<const Date> dates) const {
  std::vector<double> times;
  times.reserve(dates.size());
  for (const Date date : dates) times.push_back(day_counter_.year_fraction(evaluation_date_, date));
  // Every answer of a curve's factor is built from its H(t) x(t), so a model beyond range is
  // refused whichever curve it moves; the base curve's first, as the paths' numeraire reads it.
  // A curve with a driver moves by its factor's law, and only the factor has a lambda and a
  // sigma to change: the refusal names it. The remedy names the last day every curve's paths
  // stay in range, which the run's last date (the latest payment of its books) may reach.
  const auto check = [&](const MarketIndex& index, const LgmResolvedParams& params) {
    const auto snapshot = curve_snapshots_.find(index);
    // A curve without a snapshot is refused with the requests that read it.
    if (snapshot == curve_snapshots_.end()) return;
    const DiscountTermStructure<double> curve = snapshot->second.build_plain_curve();
    const LgmRateModel<double> model = LgmRateModel<double>::new_piecewise(params.lambda, params.sigma_schedule, curve);
    if (const auto beyond = first_numeraire_beyond_range(model, times, std::nullopt)) {
      const Date refused = dates[beyond->date];
      const std::optional<Date> last = last_date_within_range(model, day_counter_, evaluation_date_, refused);
      throw paths_beyond_range(refused, *beyond, params.driver.value_or(index), law_of(params),
                               last ? "a book whose last payment falls on or before " + last->to_string() : "");
    }
  };
  if (const auto base = model_params_.find(base_index_); base != model_params_.end()) check(base->first, base->second);
  for (const auto& [index, params] : model_params_) {
    if (!(index == base_index_)) check(index, params);
  }
}

void SimulatedMarket::check_requests(std::span<const SimulationRequest> requests, const NettingSets& netting_sets) const {
  // A book's thousands of requests name a handful of indices, and the snapshots are ordered
  // by display text, which a lookup formats on every comparison: an index found once is
  // not looked up again.
  std::vector<const MarketIndex*> simulated;
  const auto is_simulated = [&](const MarketIndex& index) {
    if (std::ranges::any_of(simulated, [&](const MarketIndex* known) { return *known == index; })) return true;
    if (!curve_snapshots_.contains(index)) return false;
    simulated.push_back(&index);
    return true;
  };
  for (std::size_t r = 0; r < requests.size(); ++r) {
    const SimulationRequest& request = requests[r];
    if (request.discount && !is_simulated(request.discount->index)) {
      fail_for_request(CvError::not_found("Discount curve " + request.discount->index.to_string() +
                                          " resolved by a CSA discount policy is not configured in the XVA engine; " +
                                          simulation_remedy(request.discount->index)),
                       r, netting_sets);
    }
    if (request.forward_rate && !is_simulated(request.forward_rate->index)) {
      fail_for_request(CvError::not_found("Forward index " + request.forward_rate->index.to_string() +
                                          " of a claim is not simulated in the XVA engine; " +
                                          simulation_remedy(request.forward_rate->index)),
                       r, netting_sets);
    }
    if (request.fx) {
      for (const std::optional<Currency>& c : {std::optional<Currency>(request.fx->currency), request.fx->target}) {
        if (c && !simulates_currency(*c)) {
          fail_for_request(CvError::not_found("Currency " + currency_code(*c) +
                                              " of a claim has no FX model in the XVA engine; add an FxModelConfig "
                                              "for it"),
                           r, netting_sets);
        }
      }
    }
  }
}

}  // namespace corvane
