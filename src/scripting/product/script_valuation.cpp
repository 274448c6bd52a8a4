#include "scripting/product/script_valuation.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "ad/tape.hpp"
#include "ad/tape_scopes.hpp"
#include "models/hull_white_clock.hpp"
#include "indices/market_element.hpp"
#include "indices/rate_index_details.hpp"
#include "models/lgm/lgm_law.hpp"
#include "models/lgm/lgm_market_model.hpp"
#include "models/lgm/lgm_numeraire_range.hpp"
#include "rates/plain_curve.hpp"
#include "rates/reclocked_curve.hpp"
#include "scripting/nodes/node.hpp"
#include "scripting/evaluators/fuzzy_evaluator.hpp"
#include "scripting/runtime/script_engine.hpp"
#include "simulations/simulation_configuration.hpp"
#include "utils/cv_error.hpp"
#include "utils/number_text.hpp"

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

// The clock the script's LGM market runs on: the Hull-White clock when the model of its one
// rate factor, the discount index's, is calibrated, since its sigmas were solved on it, else
// the discount curve's day counter. Every curve the script reads moves by that model.
DayCounter market_clock(const ModelConfiguration& factor_model, DayCounter discount_day_counter) {
  const bool calibrated =
      (factor_model.hull_white() != nullptr && factor_model.hull_white()->parameter_source.calibration()) ||
      (factor_model.lgm() != nullptr && factor_model.lgm()->parameter_source.calibration());
  return calibrated ? kHullWhiteClock : discount_day_counter;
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
  std::string found;
  for_each_node(node, [&](const Node& n) {
    if (found.empty()) found = read_beyond_rates(n, currency);
  });
  return found;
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

namespace {

// The curves a compiled script reads besides its discount index, each once, by display text.
std::vector<MarketIndex> indices_read(const ScriptEngine& engine, const MarketIndex& discount_index) {
  std::vector<MarketIndex> read;
  const auto note = [&](const MarketIndex& index) {
    if (index != discount_index && std::ranges::find(read, index) == read.end()) read.push_back(index);
  };
  for (const SimulationRequest& request : engine.requests()) {
    if (request.discount) note(request.discount->index);
    if (request.forward_rate) note(request.forward_rate->index);
  }
  std::ranges::sort(read, {}, [](const MarketIndex& index) { return std::make_pair(index.to_string(), index.debug_string()); });
  return read;
}

// Where the model of an index comes from, for a message that says what to change.
bool from_the_script(const ScriptedProduct& product, const MarketIndex& index) {
  return std::ranges::any_of(product.models, [&](const PricingModelConfiguration& m) { return m.market_index == index; });
}

// The sigmas of an index's model on its own curve read on the market's clock: fixed, or
// calibrated to its basket.
LgmRateModel<double> plain_model(const MarketIndex& index, const ModelConfiguration& model,
                                 const DiscountCurveElement& curve, DayCounter clock, const PricingContext& context) {
  const ModelConfiguration::Lgm lgm = as_lgm(index, model);
  if (!std::isfinite(lgm.lambda) || lgm.lambda < 0.0) {
    throw CvError::plain("rate model mean reversion of '" + index.to_string() +
                         "' must be finite and non-negative, got " + display_number_text(lgm.lambda));
  }
  const DiscountTermStructure<double> plain_curve = plain_discount_curve(curve, clock);
  return LgmRateModel<double>::from_configuration(ModelConfiguration(lgm), plain_curve,
                                                 context.constructed_elements().volatility_elements(),
                                                 context.effective_quote_store(), context.quote_level);
}

// The text a script writes in Df or RateIndex for a curve: the one MarketIndex::parse reads
// back into its index. A collateral curve shows as "COLL:EUR/USD" but is written
// "Collateral(EUR/USD)"; an index no text reads back has none.
std::optional<std::string> script_spelling(const MarketIndex& index) {
  std::string text = index.to_string();
  if (const auto currencies = index.collateral_currencies()) {
    text = "Collateral(" + std::string(as_str(currencies->first)) + "/" + std::string(as_str(currencies->second)) + ")";
  } else if (index.kind() == MarketIndexKind::Credit) {
    text = "Credit(" + index.text_payload() + ")";
  }
  if (MarketIndex::parse(text) == index) return text;
  return std::nullopt;
}

// A read of a curve the context has not built. A built curve whose display text is the name
// read is written otherwise in a script, so the message says how; else it lists the curves of
// the script's currency as a script writes them.
CvError missing_read_curve(const std::string& name, Currency script_currency, const PricingContext& context) {
  const std::string lead = "no bootstrapped curve for script index '" + name + "'";
  const std::string currency(as_str(script_currency));
  std::string readable;
  for (const DiscountCurveElement* element : sorted_elements(context.constructed_elements().discount_curves)) {
    const MarketIndex& built = element->market_index();
    const std::optional<std::string> spelling = script_spelling(built);
    if (!spelling) continue;
    const std::optional<Currency> own = curve_currency(built);
    if (built.to_string() == name) {
      std::string text = lead + "; a script writes the context's curve " + name + " as \"" + *spelling + "\"";
      if (own && *own != script_currency) {
        text += " (a " + std::string(as_str(*own)) + " curve, which a " + currency + " script cannot read)";
      }
      return CvError::plain(text);
    }
    if (own.value_or(script_currency) != script_currency) continue;
    readable += (readable.empty() ? "\"" : ", \"") + *spelling + "\"";
  }
  if (readable.empty()) return CvError::plain(lead);
  return CvError::plain(lead + "; the " + currency + " curves the context has are written " + readable + " in a script");
}

// A script simulates one rate factor, its discount index's: a curve it reads besides moves
// with that factor by its law, on its own curve today (a fixed spread to the discount
// curve), so it must be of the factor's currency, and a model of its own must be that law.
void check_read_curve(const ScriptedProduct& product, const MarketIndex& index, const MarketIndex& discount_index,
                      const ModelConfiguration* own_model, const DiscountCurveElement* curve,
                      const LgmRateModel<double>& factor, DayCounter clock, const PricingContext& context) {
  const Currency script_currency = product.currency;
  const std::string name = index.to_string();
  const std::string factor_name = discount_index.to_string();
  const std::string currency(as_str(script_currency));
  if (const std::optional<Currency> own = curve_currency(index); own && *own != script_currency) {
    throw CvError::plain("script reads " + name + ", a " + std::string(as_str(*own)) + " curve, but a script " +
                         "simulates one rate factor, that of its discount index " + factor_name + ", which moves " +
                         currency + " curves only; a script reads curves of its own currency");
  }
  if (curve == nullptr) throw missing_read_curve(name, script_currency, context);
  if (own_model == nullptr) return;
  const LgmRateModel<double> own = plain_model(index, *own_model, *curve, clock, context);
  if (LgmLaw::of(own) == LgmLaw::of(factor)) return;
  const bool scripted = from_the_script(product, index);
  throw CvError::plain(
      "script reads " + name + ", whose model from " +
      (scripted ? std::string("the script's models") : std::string("the context's configurations")) + " has " +
      LgmLaw::of(own).text() + ", but a script simulates one rate factor, that of its discount index " + factor_name +
      ", and every " + currency + " curve it reads moves with it by its law (" + LgmLaw::of(factor).text() +
      "), as a fixed spread to " + factor_name + "; " +
      (scripted ? "leave " + name + " out of the script's models, or give it " + factor_name + "'s model"
                : "give " + name + " " + factor_name + "'s model in the script's models, which come first"));
}

// The zero bond maturing on the script's last payment date, P(t, T) / P(0, T), as the
// numeraire, whenever the script pays after today: a claim paid on T is deflated by a number
// that does not move, and one paid before by the bond between the two dates. The LGM's own
// numeraire deflates a claim decades out by a factor whose spread grows like
// exp(H(T)^2 zeta(t)), which left long-dated scripts no usable precision. The choice reads the
// script's dates alone, never the market's numbers nor the model's, so no bump of a quote or
// of a parameter can switch it, and a script's value moves with them continuously. A script
// that pays nothing after today keeps the model's own numeraire; it has no claim to deflate.
void choose_numeraire(const ScriptEngine& engine, LgmMarketModel& market) {
  const std::optional<Date>& last_payment = engine.last_payment_date();
  if (last_payment && market.reference_date() < *last_payment) market.set_numeraire_horizon(*last_payment);
}

// The numeraire the script was given stays within what a double carries on each of its dates,
// as the factor's lambda and sigmas show before any path (lgm_numeraire_range.hpp).
void check_numeraire(const ScriptEngine& engine, const LgmMarketModel& market, const LgmRateModel<double>& factor,
                     const MarketIndex& discount_index) {
  const Date today = market.reference_date();
  const std::vector<Date>& dates = engine.event_dates();
  std::vector<double> times;
  times.reserve(dates.size());
  for (const Date date : dates) times.push_back(market.day_counter().year_fraction(today, date));
  std::optional<double> horizon;
  if (market.numeraire_horizon()) horizon = market.day_counter().year_fraction(today, *market.numeraire_horizon());
  if (const auto beyond = first_numeraire_beyond_range(factor, times, horizon)) {
    throw numeraire_beyond_range("Script numeraire", dates[beyond->date], *beyond, discount_index,
                                 LgmLaw::of(factor), "a script ending before " + dates[beyond->date].to_string());
  }
}

}  // namespace

ScriptValuation evaluate_scripted_product(const ScriptedProduct& product, const PricingContext& context,
                                         std::uint64_t n_paths, std::uint64_t seed) {
  const MarketIndex discount_index = discount_index_of(product, context);
  const auto models = script_rate_models(product, context);
  const auto model_of = [&](const MarketIndex& index) -> const ModelConfiguration* {
    const auto it = std::ranges::find_if(models, [&](const auto& m) { return m.first == index; });
    return it == models.end() ? nullptr : &it->second;
  };
  const ModelConfiguration* discount_model = model_of(discount_index);
  if (discount_model == nullptr) {
    throw CvError::plain("no rate model configured for script discount index '" + discount_index.to_string() +
                                 "'; supply script.models or context model configurations");
  }
  const ConstructedElementStore& elements = context.constructed_elements();
  for (const PricingModelConfiguration& entry : product.models) {
    if (elements.discount_curve(entry.market_index) == nullptr) {
      throw CvError::plain("no bootstrapped curve for script model '" + entry.market_index.to_string() + "'");
    }
  }
  const DiscountCurveElement* discount_curve = elements.discount_curve(discount_index);
  if (discount_curve == nullptr) {
    throw CvError::plain("no bootstrapped curve for script model '" + discount_index.to_string() + "'");
  }
  // Compiled first: the curves the market needs are the ones the script reads.
  const ScriptEngine engine(product.event_stream(), context.evaluation_date(), product.currency, discount_index);
  const std::vector<MarketIndex> read = indices_read(engine, discount_index);

  const DayCounter day_counter = market_clock(*discount_model, discount_curve->curve().day_counter());
  // The plain model only finds the volatilities, fixed or calibrated; the simulated model
  // runs on the AD curve itself, with sigmas and lambda as tape leaves.
  const LgmRateModel<double> factor = plain_model(discount_index, *discount_model, *discount_curve, day_counter, context);
  std::vector<const DiscountCurveElement*> curves = {discount_curve};
  for (const MarketIndex& index : read) {
    const DiscountCurveElement* curve = elements.discount_curve(index);
    check_read_curve(product, index, discount_index, model_of(index), curve, factor, day_counter,
                     context);
    curves.push_back(curve);
  }
  refuse_reads_beyond_rates(engine, product.currency);

  // A script's leaves, curve pillars and last path would otherwise pile up call after call
  // inside one priced block.
  const TapeLengthGuard guard;
  // A script's value is reported without its sensitivities: recording them would only slow the
  // paths down.
  const RecordingPause values_only;
  // Each curve read on the market's clock; reserved first, so the views stay where they are.
  std::vector<ReclockedCurve<Dual>> on_clock;
  on_clock.reserve(curves.size());
  for (const DiscountCurveElement* element : curves) on_clock.emplace_back(element->curve(), day_counter);
  LgmMarketModel market(product.currency, discount_index, context.evaluation_date(), day_counter);
  market.set_n_paths(n_paths);
  market.set_seed(seed);
  LgmRateModel<Dual>::SigmaSchedule schedule;
  for (const auto& [time, sigma] : factor.sigma_schedule()) schedule.emplace_back(time, Dual(sigma));
  const Dual lambda(factor.lambda());
  market.add_curve_model(discount_index, LgmRateModel<Dual>::new_piecewise(lambda, schedule, on_clock[0]));
  // The curves read besides share the factor's lambda and sigmas, the same leaves.
  for (std::size_t k = 0; k < read.size(); ++k) {
    market.add_curve_model(read[k], LgmRateModel<Dual>::new_piecewise(lambda, schedule, on_clock[k + 1]));
  }

  choose_numeraire(engine, market);
  check_numeraire(engine, market, factor, discount_index);
  DrawnPaths drawn;
  const auto means = engine.evaluate(market, product.result_variable, nullptr, &drawn);
  ScriptValuation valuation;
  for (const std::string& name : engine.variable_names()) {
    const auto it = means.find(name);
    if (it != means.end()) valuation.means.emplace_back(name, it->second);
  }
  const std::vector<Date>& dates = engine.event_dates();
  for (std::size_t k = 0; k < drawn.by_event.size() && k < dates.size(); ++k) {
    if (drawn.by_event[k] > 0) valuation.drawn.push_back({dates[k], drawn.by_event[k]});
  }
  valuation.drawn_paths = drawn.total;
  return valuation;
}

std::string drawn_paths_text(const ScriptValuation& valuation, std::uint64_t n_paths) {
  if (valuation.drawn_paths == 0) return {};
  // A script that splits everywhere draws from many events; the first few say where.
  constexpr std::size_t kEventsNamed = 5;
  std::string events;
  for (std::size_t k = 0; k < valuation.drawn.size() && k < kEventsNamed; ++k) {
    const auto& [date, paths] = valuation.drawn[k];
    events += (k == 0 ? "" : ", ") + date.to_string() + " (" + std::to_string(paths) + (paths == 1 ? " path)" : " paths)");
  }
  if (valuation.drawn.size() > kEventsNamed) {
    events += " and " + std::to_string(valuation.drawn.size() - kEventsNamed) + " later events";
  }
  return std::to_string(valuation.drawn_paths) + " of " + std::to_string(n_paths) + " paths held the " +
         std::to_string(FuzzyEvaluator::kMaxBranches) +
         " branches a path keeps apart and drew the way of each further uncertain comparison at random, with its "
         "probability, from the event dated " + events +
         " on: their values are right on average but noisier, and do not move continuously with the market; to keep "
         "every way, let fewer of the note's comparisons of market numbers decide its flags and counts, or write them "
         "with fif (see \"How a smoothed if goes on\" in docs/scripting.md)";
}

}  // namespace corvane
