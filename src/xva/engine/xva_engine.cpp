#include "xva/engine/xva_engine.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "ad/tape.hpp"
#include "ad/tape_scopes.hpp"
#include "context/pricing_context.hpp"
#include "indices/rate_index_details.hpp"
#include "models/hull_white.hpp"
#include "models/lgm/lgm_market_model.hpp"
#include "models/lgm/lgm_law.hpp"
#include "quotes/fx_store.hpp"
#include "rates/bootstrapping/currency_discountable.hpp"
#include "time/schedule.hpp"
#include "utils/cv_error.hpp"
#include "utils/internal_fault.hpp"
#include "utils/number_text.hpp"
#include "xva/engine/calibration_node_weights.hpp"
#include "xva/engine/fx_correlation.hpp"
#include "xva/engine/merged_requests.hpp"
#include "xva/engine/run_size.hpp"
#include "xva/engine/xva_aggregators.hpp"
#include "xva/engine/xva_worker_pool.hpp"
#include "xva/netting_set_failure.hpp"
#include "xva/visitors/fixing_preprocessor.hpp"
#include "xva/visitors/preprocessor_executor.hpp"

namespace corvane {

namespace {

// Live answers (before their claim's payment) whose terms a market stores once: some hundred
// bytes of terms and tape each, so a few hundred MB per worker at the cap.
constexpr std::size_t kStoredXvaAnswers = 2'000'000;

std::optional<Currency> currency_of(const MarketIndex& index) {
  if (!index.is_rate_index()) return std::nullopt;
  return index.rate_index_details()->currency();
}

std::string code(Currency c) { return std::string(as_str(c)); }

LgmResolvedParams calibrated_params(const PricingContext& context, const LgmModelConfig& config,
                                    const ModelCalibrationConfiguration& calibration,
                                    const DiscountTermStructure<double>& curve) {
  if (!config.lambda) {
    throw CvError::invalid_value("LgmModelConfig for " + config.market_index.to_string() +
                                 " must set `lambda` to calibrate");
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

LgmResolvedParams fixed_params(const LgmModelConfig& config, const GaussianRateModelParameters& fixed) {
  if (!std::isfinite(fixed.sigma) || fixed.sigma < 0.0) {
    throw CvError::invalid_value("Gaussian short-rate sigma must be finite and non-negative, got " +
                                 display_number_text(fixed.sigma));
  }
  if (!config.lambda) {
    throw CvError::invalid_value("LgmModelConfig for " + config.market_index.to_string() +
                                 " must set `lambda` (or use `driver`)");
  }
  LgmResolvedParams params;
  params.sigma_schedule = {{0.0, fixed.sigma}};
  params.lambda = *config.lambda;
  return params;
}

void check_csa_inputs(const CsaTerms& csa) {
  csa.validate();
  if (!std::isfinite(csa.recovery) || csa.recovery < 0.0 || csa.recovery >= 1.0) {
    throw CvError::invalid_value("CSA recovery must be finite and in [0, 1), got " + display_number_text(csa.recovery));
  }
  // A negative spread is a negative default probability: it would report a gain as CVA.
  if (!std::isfinite(csa.credit_spread) || !(csa.credit_spread >= 0.0)) {
    throw CvError::invalid_value("CSA credit_spread must be finite and non-negative, got " +
                                 display_number_text(csa.credit_spread));
  }
  if (!std::isfinite(csa.funding_spread)) {
    throw CvError::invalid_value("CSA funding_spread must be finite, got " + display_number_text(csa.funding_spread));
  }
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

// A netting set's exposure dates: from the evaluation date to its horizon, the latest payment
// date of its claims (those already paid included), stepped back from the horizon by the
// frequency; a set without claims runs to the evaluation date plus 12 months. They are the
// dates a run of that set alone lays out, whatever other sets share the run.
std::vector<Date> exposure_dates(const std::vector<ContingentClaim>& claims, Date evaluation_date, Frequency frequency) {
  const Date horizon = claims.empty() ? evaluation_date + Period(12, TimeUnit::Months)
                                      : latest_payment_date(claims, evaluation_date);
  if (!(horizon > evaluation_date)) return {evaluation_date};
  return MakeSchedule(evaluation_date, horizon).with_frequency(frequency).build().dates();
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

// What an FX model of `currency` lacks when no LgmModelConfig gives the currency a rate
// factor, with the config to add: for a curve of the context when it has one.
CvError missing_fx_rate_model(const PricingContext& context, Currency currency) {
  std::vector<std::string> candidates;
  for (const auto& [index, element] : context.constructed_elements().discount_curves) {
    if (currency_of(index) == currency) candidates.push_back(index.to_string());
  }
  std::ranges::sort(candidates);
  const std::string own = " with its own `lambda` and `parameter_source`";
  const std::string needs = "FxModelConfig for " + code(currency) + " needs a rate model of " + code(currency) +
                            " for its spot to move with: ";
  if (candidates.empty()) {
    return CvError::not_found(needs + "bootstrap the curve of a " + code(currency) +
                              " rate index in the context and add an LgmModelConfig for it" + own);
  }
  return CvError::not_found(needs + "add an LgmModelConfig for " + candidates.front() + own);
}

LgmLaw law_of(const LgmResolvedParams& params) { return {params.lambda, params.sigma_schedule}; }

// The start of what to add for a curve `name` of a currency the run has no rate factor of;
// the caller ends it with what the curve itself needs.
std::string no_factor_remedy(const std::string& name, Currency currency) {
  const std::string ccy = code(currency);
  return "the run simulates no " + ccy + " rate factor for " + name + " to move with, which only an FxModelConfig for " +
         ccy + " brings; add one, with an LgmModelConfig of `lambda` and `parameter_source` for a " + ccy +
         " curve as its factor, and ";
}

}  // namespace

XvaEngine XvaEngine::create(const PricingContext& context, XvaEngineConfig config) {
  config.validate();
  // An engine is made to run: its workers start while it snapshots the market, so that they
  // are up to help with the run's preprocessing. They are let go if the set-up fails.
  wake_xva_workers();
  struct LetWorkersGoOnFailure {
    ~LetWorkersGoOnFailure() {
      if (std::uncaught_exceptions() > entered) release_xva_workers();
    }
    int entered = std::uncaught_exceptions();
  } let_workers_go;
  // Reading the context (its FX rates are AD numbers) must not record into a recording the
  // caller may have running on this thread.
  const RecordingPause paused;
  const SingleCurveCSADiscountPolicy policy = context.csa_policy();
  XvaEngine engine(policy.collateral_index(), policy.collateral_currency());
  engine.frequency_ = config.frequency;

  for (const LgmModelConfig& model : config.model_configs) {
    if (model.driver) continue;
    CurveSnapshot snapshot = simulated_curve(context, model.market_index, engine.day_counter_);
    if (!model.parameter_source) {
      throw CvError::invalid_value("LgmModelConfig for " + model.market_index.to_string() +
                                   " must set `parameter_source`");
    }
    const DiscountTermStructure<double> curve = snapshot.build_plain_curve();
    LgmResolvedParams params = model.parameter_source->calibration() != nullptr
                                   ? calibrated_params(context, model, *model.parameter_source->calibration(), curve)
                                   : fixed_params(model, *model.parameter_source->fixed_parameters());
    engine.curve_snapshots_.insert_or_assign(model.market_index, std::move(snapshot));
    engine.model_params_.insert_or_assign(model.market_index, std::move(params));
    if (std::find(engine.rate_model_order_.begin(), engine.rate_model_order_.end(), model.market_index) ==
        engine.rate_model_order_.end()) {
      engine.rate_model_order_.push_back(model.market_index);
    }
  }
  check_fx_correlations(config.fx_configs);
  for (const FxModelConfig& fx : config.fx_configs) {
    if (fx.foreign_currency == engine.base_currency_) {
      throw CvError::invalid_value("FxModelConfig foreign currency " + code(fx.foreign_currency) +
                                   " is the base currency; an FX model needs another currency");
    }
    // The rate itself is derived again from its chain on each worker's tape; here it is only
    // found, a derived one checked to lie in range.
    if (!context.fx_store().find_fx_rate(fx.foreign_currency, engine.base_currency_)) {
      throw CvError::not_found("FX spot not found for " + code(fx.foreign_currency) + "/" +
                               code(engine.base_currency_));
    }
    engine.fx_spot_chains_.insert_or_assign(
        fx.foreign_currency, *context.fx_store().find_fx_chain(fx.foreign_currency, engine.base_currency_));
  }
  engine.choose_rate_factors(context, config.fx_configs);
  engine.follow_rate_factors(config.model_configs);
  for (const LgmModelConfig& model : config.model_configs) {
    if (!model.driver) continue;
    if (model.lambda || model.parameter_source) {
      throw CvError::invalid_value("LgmModelConfig for " + model.market_index.to_string() +
                                   ": `driver` is mutually exclusive with `lambda` and `parameter_source` because "
                                   "the curve inherits its driver's dynamics");
    }
    const auto driver = engine.model_params_.find(*model.driver);
    if (driver == engine.model_params_.end()) throw engine.unknown_driver(model.market_index, *model.driver);
    // A chain of derived curves follows the model at its root, the one that has sigmas.
    const MarketIndex root = driver->second.driver.value_or(*model.driver);
    engine.check_driver_currency(model.market_index, root);
    LgmResolvedParams params;
    params.sigma_schedule = driver->second.sigma_schedule;
    params.driver = root;
    params.lambda = driver->second.lambda;
    engine.curve_snapshots_.insert_or_assign(model.market_index,
                                             simulated_curve(context, model.market_index, engine.day_counter_));
    engine.model_params_.insert_or_assign(model.market_index, std::move(params));
  }
  engine.choose_fx_forward_curves(context);

  engine.credit_curves_ = snapshot_credit_curves(context);
  engine.discount_curves_ = snapshot_discount_curves(context);
  engine.fixings_ = context.fixing_store();
  engine.evaluation_date_ = context.evaluation_date();
  engine.fx_configs_ = std::move(config.fx_configs);
  engine.n_paths_ = config.n_paths;
  engine.seed_ = config.seed;
  return engine;
}

void XvaEngine::choose_rate_factors(const PricingContext& context, std::span<const FxModelConfig> fx_configs) {
  currency_factors_.insert_or_assign(base_currency_, base_index_);
  for (const FxModelConfig& fx : fx_configs) {
    const auto factor = std::ranges::find_if(
        rate_model_order_, [&](const MarketIndex& index) { return currency_of(index) == fx.foreign_currency; });
    if (factor == rate_model_order_.end()) throw missing_fx_rate_model(context, fx.foreign_currency);
    currency_factors_.insert_or_assign(fx.foreign_currency, *factor);
  }
}

// The factor a curve of `index` moves with: its currency's, the domestic one for a curve of
// no currency (an Other index); none for a currency the run has no factor of.
std::optional<MarketIndex> XvaEngine::factor_for(const MarketIndex& index) const {
  const std::optional<Currency> currency = curve_currency(index);
  if (!currency) return base_index_;
  const auto factor = currency_factors_.find(*currency);
  if (factor == currency_factors_.end()) return std::nullopt;
  return factor->second;
}

CvError XvaEngine::no_factor_of(const MarketIndex& index, Currency currency) const {
  return CvError::invalid_value("LgmModelConfig for " + index.to_string() + ": the run simulates no " + code(currency) +
                                " rate factor for this " + code(currency) +
                                " curve to move with, which only an FxModelConfig for " + code(currency) +
                                " brings; add one, or leave " + index.to_string() + " out of model_configs");
}

std::string XvaEngine::simulation_remedy(const MarketIndex& index) const {
  const std::string name = index.to_string();
  const std::string bootstrap =
      discount_curves_.contains(index) ? "" : "bootstrap " + name + " in the context and ";
  const std::optional<MarketIndex> factor = factor_for(index);
  if (!factor) {
    return no_factor_remedy(name, *curve_currency(index)) + bootstrap + "add an LgmModelConfig for " + name +
           " with that factor as `driver`, unless " + name + " is the factor";
  }
  const std::string currency = code(curve_currency(index).value_or(base_currency_));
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

std::string XvaEngine::rate_factors_text() const {
  std::vector<std::string> factors;
  for (const auto& [currency, factor] : currency_factors_) {
    const auto params = model_params_.find(factor);
    if (params != model_params_.end() && !params->second.driver) {
      factors.push_back(factor.to_string() + " for " + code(currency));
    }
  }
  std::string text;
  for (std::size_t k = 0; k < factors.size(); ++k) {
    text += (k == 0 ? "" : k + 1 == factors.size() ? " and " : ", ") + factors[k];
  }
  return text;
}

CvError XvaEngine::unknown_driver(const MarketIndex& index, const MarketIndex& driver) const {
  const std::string name = index.to_string();
  const std::string lead = "Driver model " + driver.to_string() + " for " + name +
                           " must be configured as a non-derived LgmModelConfig; ";
  const std::optional<MarketIndex> factor = factor_for(index);
  if (!factor) {
    return CvError::not_found(lead + no_factor_remedy(name, *curve_currency(index)) + "give " + name +
                              " that factor as `driver`");
  }
  const std::string currency = code(curve_currency(index).value_or(base_currency_));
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

void XvaEngine::follow_rate_factors(std::span<const LgmModelConfig> configs) {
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

void XvaEngine::check_driver_currency(const MarketIndex& index, const MarketIndex& root) const {
  const std::optional<Currency> currency = curve_currency(index);
  const std::optional<Currency> root_currency = curve_currency(root);
  if (!currency || !root_currency || currency == root_currency) return;
  const std::optional<MarketIndex> factor = factor_for(index);
  if (!factor) throw no_factor_of(index, *currency);
  throw CvError::invalid_value("LgmModelConfig for " + index.to_string() + ": a " + code(*currency) +
                               " curve cannot move with the factor of " + root.to_string() + ", a " +
                               code(*root_currency) + " curve; give it `driver` " + factor->to_string() +
                               ", the " + code(*currency) + " rate factor");
}

void XvaEngine::choose_fx_forward_curves(const PricingContext& context) {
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

void XvaEngine::add_rate_models(const std::vector<std::pair<MarketIndex, const DiscountTermStructure<Dual>*>>& curves,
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

void XvaEngine::with_model(std::span<const Date> dates, const Body& body) const {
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
      throw InternalFault("XVA engine: no rate factor for FX currency " + code(fx.foreign_currency));
    }
    const auto chain = fx_spot_chains_.find(fx.foreign_currency);
    if (chain == fx_spot_chains_.end()) {
      throw CvError::not_found("FX spot missing for currency " + code(fx.foreign_currency));
    }
    const std::string pair = code(fx.foreign_currency) + code(base_currency_);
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
  model.set_dated_requests(requests_, request_dates_.size() == requests_.size()
                                          ? request_dates_
                                          : std::vector<std::optional<Date>>(requests_.size()));
  model.set_evaluation_dates({dates.begin(), dates.end()});
  body(model, inputs);
}

void XvaEngine::check_simulated_markets(const NettingSets& netting_sets) const {
  const auto simulated_currency = [&](Currency c) { return c == base_currency_ || fx_spot_chains_.contains(c); };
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
  for (std::size_t r = 0; r < requests_.size(); ++r) {
    const SimulationRequest& request = requests_[r];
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
        if (c && !simulated_currency(*c)) {
          fail_for_request(CvError::not_found("Currency " + code(*c) +
                                              " of a claim has no FX model in the XVA engine; add an FxModelConfig "
                                              "for it"),
                           r, netting_sets);
        }
      }
    }
  }
}

std::unique_ptr<PfeAggregatorFactory> XvaEngine::build_fva_factory(const std::string& name, const CsaTerms& csa,
                                                                   const DiscountTermStructure<double>& base_curve,
                                                                   std::span<const Date> dates) const {
  if (csa.funding_spread_curve) {
    const ZeroRateTermStructure<double>& curve = *csa.funding_spread_curve;
    for (const Date d : dates) {
      const double rate = curve.zero_rate_from_time(curve.day_counter().year_fraction(curve.reference_date(), d));
      if (!std::isfinite(rate)) throw CvError::invalid_value("Non-finite funding spread at " + d.to_string());
    }
  }
  if (csa.funding_index) {
    const auto snapshot = discount_curves_.find(*csa.funding_index);
    if (snapshot == discount_curves_.end()) {
      throw CvError::not_found("Netting set '" + name + "' references funding curve " + csa.funding_index->to_string() +
                               ", but it was not bootstrapped in the pricing context");
    }
    const CurveSnapshot& funding = snapshot->second;
    const DiscountTermStructure<double> funding_curve = funding.build_plain_curve();
    std::vector<Date> spread_dates;
    std::vector<double> spreads;
    Date prev = evaluation_date_;
    for (const Date p : funding.dates) {
      if (!(p > prev)) continue;
      const double tau = funding.day_counter.year_fraction(prev, p);
      if (!(tau > 0.0)) continue;
      const double s = std::log((base_curve.discount_factor(p) / base_curve.discount_factor(prev)) /
                                (funding_curve.discount_factor(p) / funding_curve.discount_factor(prev))) /
                       tau;
      if (!std::isfinite(s)) throw CvError::invalid_value("Non-finite funding spread at " + p.to_string());
      spread_dates.push_back(p);
      spreads.push_back(s);
      prev = p;
    }
    std::vector<std::string> labels;
    if (funding.labels.size() == spreads.size()) {
      labels = funding.labels;
    } else {
      for (const Date d : spread_dates) labels.push_back(csa.funding_index->to_string() + "." + d.to_string());
    }
    return std::make_unique<FundingCurveFvaFactory>(
        std::move(spread_dates), std::move(spreads), std::move(labels), csa.funding_spread_curve, n_paths_,
        funding.day_counter,
        FundingCurveFvaFactory::SpreadCurves{curve_snapshots_.at(base_index_), funding});
  }
  if (csa.funding_spread_curve) {
    return std::make_unique<FundingCurveFvaFactory>(std::vector<Date>{}, std::vector<double>{},
                                                    std::vector<std::string>{}, csa.funding_spread_curve, n_paths_,
                                                    DayCounter::Actual365);
  }
  return std::make_unique<FvaFactory>(csa.funding_spread, n_paths_);
}

// The netting sets of a run that share one grid of exposure dates, and what the run sets up
// for them: they are set up and evaluated as a run of them alone would be. The sets are the
// caller's map nodes, lent for the run.
struct XvaEngine::GridRun {
  std::vector<Date> dates;
  NettingSets netting_sets;
  std::vector<SimulationRequest> requests;
  std::vector<std::optional<Date>> request_dates;
  std::optional<std::size_t> numeraire_request;
  std::map<std::string, VariationMarginSimulation> margins;
  std::map<std::string, AggregatorFactories> factories;
  std::vector<double> discount_factors;  // the base curve's, on the dates
};

namespace {

// Lends each netting set of the caller's map to the grid of its own exposure dates, grids in
// the order of their first set's name, and hands every set back when the run ends, however
// it ends (a map's nodes move without their values moving, so the claims stay in place). A
// run without netting sets has one grid, a set without claims would have, and no set on it.
class GridLoans {
 public:
  using Grids = std::vector<XvaEngine::GridRun>;
  GridLoans(NettingSets& netting_sets, Date evaluation_date, Frequency frequency) : netting_sets_(netting_sets) {
    if (netting_sets_.empty()) {
      grids_.emplace_back().dates = exposure_dates({}, evaluation_date, frequency);
      return;
    }
    std::vector<std::pair<std::string, std::vector<Date>>> dates;
    for (const auto& [name, set] : netting_sets_) {
      dates.emplace_back(name, exposure_dates(set.claims(), evaluation_date, frequency));
    }
    // Reserved, so that no set, once taken from the caller's map, is lost to a failing
    // allocation before the destructor can hand it back.
    grids_.reserve(dates.size());
    for (auto& [name, own] : dates) {
      auto grid = std::ranges::find(grids_, own, &XvaEngine::GridRun::dates);
      if (grid == grids_.end()) {
        grids_.emplace_back().dates = std::move(own);
        grid = std::prev(grids_.end());
      }
      grid->netting_sets.insert(netting_sets_.extract(name));
    }
  }
  ~GridLoans() {
    for (XvaEngine::GridRun& grid : grids_) {
      while (!grid.netting_sets.empty()) netting_sets_.insert(grid.netting_sets.extract(grid.netting_sets.begin()));
    }
  }
  GridLoans(const GridLoans&) = delete;
  GridLoans& operator=(const GridLoans&) = delete;

  Grids& grids() { return grids_; }

 private:
  NettingSets& netting_sets_;
  Grids grids_;
};

// Several grids' cubes are kept until the last grid is evaluated: together they are held to
// the cap of one evaluation's (a grid's own evaluation checks its own part again).
void check_cubes_of_grids(const std::vector<XvaEngine::GridRun>& grids, std::uint64_t n_paths) {
  if (grids.size() < 2) return;
  std::uint64_t values = 0;
  std::uint64_t dates = 0;
  std::size_t sets = 0;
  for (const XvaEngine::GridRun& grid : grids) {
    // Each set's values and the grid's numeraires, on each of the grid's dates.
    const std::uint64_t tables = grid.netting_sets.size() + 1;
    values = saturating_sum(values, saturating_product(saturating_product(n_paths, grid.dates.size()), tables));
    dates = saturating_sum(dates, grid.dates.size());
    sets += grid.netting_sets.size();
  }
  if (values <= kMaxCubeValues) return;
  throw CvError::invalid_value("XVA exposure cubes of " + std::to_string(n_paths) + " paths over the exposure dates of " +
                               std::to_string(sets) + " netting sets (" + std::to_string(grids.size()) + " grids, " +
                               std::to_string(dates) + " dates in all) and their numeraires exceed " +
                               std::to_string(kMaxCubeValues) +
                               " values; run fewer paths, a coarser frequency or the netting sets in separate runs");
}

}  // namespace

ExposureResult XvaEngine::run(NettingSets& netting_sets, ExposureEvaluationOptions options) {
  // The preprocessing below is serial: the workers start meanwhile, and are let go when
  // it fails (a run that reaches the evaluation has let them go before).
  wake_xva_workers();
  struct LetWorkersGo {
    ~LetWorkersGo() { release_xva_workers(); }
  } let_workers_go;
  for (const auto& [name, set] : netting_sets) {
    if (!set.csa_terms()) continue;
    try {
      check_csa_inputs(*set.csa_terms());
    } catch (const CvError& e) {
      throw NettingSetFailure(e, name, std::nullopt);
    }
  }

  // Each netting set is measured on its own dates, those a run of it alone lays out: the sets
  // that share them are set up and evaluated together, as a run of them alone would be, so
  // no set's figures move with the others'. Every grid is set up before any path is drawn.
  GridLoans loans(netting_sets, evaluation_date_, frequency_);
  check_cubes_of_grids(loans.grids(), n_paths_);
  for (GridRun& grid : loans.grids()) set_up_grid(grid);
  std::vector<ExposureResult> results;
  results.reserve(loans.grids().size());
  for (GridRun& grid : loans.grids()) results.push_back(evaluate_grid(grid, options));
  ExposureResult result = merge_exposure_results(std::move(results));
  // A model or inputs beyond what double precision carries (a mean reversion that
  // overflows the variance, a rate near the largest double) show as NaN or infinity:
  // refused here rather than reported as a measure.
  result.require_finite();
  return result;
}

void XvaEngine::set_up_grid(GridRun& grid) {
  NettingSets& netting_sets = grid.netting_sets;
  const std::vector<Date>& dates = grid.dates;
  std::vector<std::unique_ptr<ClaimPreprocessor>> preprocessors;
  preprocessors.push_back(std::make_unique<FixingPreprocessor>(fixings_, evaluation_date_));
  PreprocessorExecutor executor(std::move(preprocessors), false);
  // The claims' equal requests are merged as they are listed, by the caller and the workers
  // woken above; a book of thousands of claims asks for a few dozen distinct answers.
  executor.visit_merged(netting_sets, run_blocks_on_woken_workers);
  requests_ = executor.take_requests();
  std::vector<bool> apart = executor.apart();
  request_dates_.clear();
  numeraire_request_.reset();
  check_simulated_markets(netting_sets);
  check_run_size(dates, n_paths_, netting_sets, requests_);

  std::map<std::string, VariationMarginSimulation>& margins = grid.margins;
  for (const auto& [name, set] : netting_sets) {
    if (!set.csa_terms() || !set.csa_terms()->variation_margin) continue;
    const CsaTerms& csa = *set.csa_terms();
    if (!curve_snapshots_.contains(csa.collateral_index)) {
      throw CvError::not_found("Netting set '" + name + "' requires simulated CSA remuneration curve " +
                               csa.collateral_index.to_string());
    }
    VariationMarginSimulation margin{std::nullopt, {}, csa};
    if (csa.collateral_currency != base_currency_) {
      if (!fx_spot_chains_.contains(csa.collateral_currency)) {
        throw CvError::not_found("Netting set '" + name + "' requires an FX model for collateral currency " +
                                 code(csa.collateral_currency));
      }
      SimulationRequest fx;
      fx.fx = SimulatedFxRequest{std::nullopt, std::nullopt, csa.collateral_currency};
      margin.fx_request = requests_.size();
      requests_.push_back(std::move(fx));
    }
    for (std::size_t i = 1; i < dates.size(); ++i) {
      SimulationRequest remuneration;
      remuneration.discount = DiscountRequest{csa.collateral_index, dates[i]};
      remuneration.payment_date = dates[i];
      margin.remuneration_requests.push_back(requests_.size());
      requests_.push_back(std::move(remuneration));
    }
    margins.emplace(name, std::move(margin));
  }
  // Asks for nothing, so the market answers it on every date with the date's numeraire
  // alone: the measures discount each path's exposures by it, a margin account's last
  // balance included, on a date where no claim is alive to carry it.
  numeraire_request_ = requests_.size();
  requests_.emplace_back();

  const auto base = curve_snapshots_.find(base_index_);
  if (base == curve_snapshots_.end()) {
    throw CvError::not_found("System (base) discount curve " + base_index_.to_string() +
                             " not configured in the XVA engine");
  }
  const DiscountTermStructure<double> base_curve = base->second.build_plain_curve();
  grid.discount_factors.reserve(dates.size());
  for (const Date d : dates) grid.discount_factors.push_back(base_curve.discount_factor(d));

  for (const auto& [name, set] : netting_sets) {
    if (!set.csa_terms()) {
      throw CvError::invalid_value("Netting set '" + name + "' has no CSA terms; build it with NettingSet::with_csa_terms");
    }
    const CsaTerms& csa = *set.csa_terms();
    AggregatorFactories list;
    if (csa.credit_index) {
      const auto credit = credit_curves_.find(*csa.credit_index);
      if (credit == credit_curves_.end()) {
        throw CvError::not_found("Netting set '" + name + "' references credit curve " + csa.credit_index->to_string() +
                                 ", but it was not bootstrapped in the pricing context");
      }
      list.push_back(std::make_unique<CreditCurveCvaFactory>(credit->second.dates, credit->second.survival,
                                                             credit->second.labels, csa.recovery, n_paths_,
                                                             credit->second.day_counter, credit->second.quoted));
    } else {
      list.push_back(std::make_unique<CvaFactory>(csa.credit_spread, csa.recovery, n_paths_));
    }
    list.push_back(build_fva_factory(name, csa, base_curve, dates));
    grid.factories.emplace(name, std::move(list));
  }

  merge_run_requests(netting_sets, margins, dates, std::move(apart));
  grid.requests = std::move(requests_);
  grid.request_dates = std::move(request_dates_);
  grid.numeraire_request = numeraire_request_;
  requests_.clear();
  request_dates_.clear();
  numeraire_request_.reset();
}

// The markets of a grid's evaluation answer the grid's requests (with_model reads them from
// the engine) on the grid's dates.
ExposureResult XvaEngine::evaluate_grid(GridRun& grid, ExposureEvaluationOptions options) {
  requests_ = std::move(grid.requests);
  request_dates_ = std::move(grid.request_dates);
  numeraire_request_ = grid.numeraire_request;
  ExposureResult result =
      evaluate_with_margin(grid.dates, claims_by_name(grid.netting_sets), grid.factories, grid.margins, *this, options);
  for (NpvCube& cube : result.cubes) cube.discount_factors = grid.discount_factors;
  return result;
}

// Claims answer until their payment date and a margin account's remuneration factor only on
// the date it accrues from, so the market model answers each request only where it is read;
// equal requests are answered once, and the claims and accounts are pointed at the merged
// list. The claims' requests come merged among themselves (`apart` flags a scripted claim's,
// which stay apart); the margin accounts' are merged here, into them and each other.
void XvaEngine::merge_run_requests(NettingSets& netting_sets, std::map<std::string, VariationMarginSimulation>& margins,
                                   std::span<const Date> dates, std::vector<bool> apart) {
  const std::size_t claim_requests = apart.size();
  std::vector<std::optional<Date>> request_dates(requests_.size());
  for (const auto& [name, margin] : margins) {
    for (std::size_t k = 0; k < margin.remuneration_requests.size() && k < dates.size(); ++k) {
      request_dates[margin.remuneration_requests[k]] = dates[k];
    }
  }
  apart.resize(requests_.size(), false);
  MergedRequests merged = merge_equal_requests(requests_, request_dates, apart);
  // The claims' part, already merged, keeps its places; a claim would move only were it not.
  bool claims_moved = false;
  for (std::size_t i = 0; i < claim_requests; ++i) claims_moved = claims_moved || merged.index_of[i] != i;
  if (claims_moved) {
    for (auto& [name, set] : netting_sets) {
      for (ContingentClaim& claim : set.claims()) {
        if (claim.request_offset()) claim.set_request_offset(merged.index_of.at(*claim.request_offset()));
      }
    }
  }
  for (auto& [name, margin] : margins) {
    if (margin.fx_request) margin.fx_request = merged.index_of.at(*margin.fx_request);
    for (std::size_t& r : margin.remuneration_requests) r = merged.index_of.at(r);
  }
  if (numeraire_request_) numeraire_request_ = merged.index_of.at(*numeraire_request_);
  PreprocessorExecutor::recycle_requests(std::exchange(requests_, std::move(merged.requests)));
  request_dates_ = std::move(merged.request_dates);
}

}  // namespace corvane
