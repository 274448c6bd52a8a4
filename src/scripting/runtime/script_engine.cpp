#include "scripting/runtime/script_engine.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "ad/tape.hpp"
#include "ad/tape_scopes.hpp"
#include "scripting/nodes/node.hpp"
#include "scripting/evaluators/evaluator.hpp"
#include "scripting/evaluators/fuzzy_evaluator.hpp"
#include "scripting/passes/kinked_variables.hpp"
#include "scripting/passes/program_compiler.hpp"
#include "scripting/passes/script_passes.hpp"
#include "scripting/evaluators/recorded.hpp"
#include "utils/cv_error.hpp"
#include "utils/internal_fault.hpp"

namespace corvane {
namespace {

std::vector<Date> checked_event_dates(const EventStream& events, Date reference_date) {
  if (events.empty()) throw CvError::invalid_value("a script must contain at least one event");
  std::vector<Date> dates;
  dates.reserve(events.size());
  for (const Event& e : events.events()) dates.push_back(e.date);
  // Every date meets the reference date before their order is looked at.
  if (std::any_of(dates.begin(), dates.end(), [&](Date d) { return d < reference_date; })) {
    throw CvError::invalid_value("scripted event dates cannot precede the reference date");
  }
  if (std::adjacent_find(dates.begin(), dates.end(), [](Date a, Date b) { return b < a; }) != dates.end()) {
    throw CvError::invalid_value("scripted events must be ordered by date");
  }
  return dates;
}

std::vector<std::optional<Date>> optional_dates(const std::vector<Date>& dates) {
  return {dates.begin(), dates.end()};
}

const Dual& numeraire_of(const std::vector<SimulationResponse<Dual>>& list, const Dual& fallback) {
  const Dual* numeraire = numeraire_in(list);
  return numeraire != nullptr ? *numeraire : fallback;
}

bool has_market_reads(const EventResponseMap& map) { return map.discount_count + map.forward_count > 0; }

// The result variable holds the product's value on each path: a number, or nothing on a path
// that never assigns it (counted 0, as any variable is where it holds no number). A truth
// value, a text or an array has no mean to report, and leaving it out would report nothing.
// `path` names the path as the run counts it ("path 3", "pilot path 0").
void require_numeric_result(const std::string& name, const Value& value, const std::string& path) {
  if (value.is_number() || value.kind() == Value::Kind::Empty) return;
  throw CvError::evaluation("result variable '" + name + "' ends as " + std::string(describe(value.kind())) + " on " +
                            path + ": the result variable holds the product's value, a number on every path");
}

// The latest date a payment of the script is made on: its own date, else its event's.
std::optional<Date> last_payment_of(const EventStream& events) {
  std::optional<Date> last;
  for (const Event& e : events.events()) {
    for_each_node(e.root, [&](const Node& node) {
      if (node.kind() != NodeKind::Pays) return;
      const Date paid = node.pays().date.value_or(e.date);
      if (!last || *last < paid) last = paid;
    });
  }
  return last;
}

// The key of the draws along path `path` of a model drawn from `seed`.
std::uint64_t path_key(std::uint64_t seed, std::uint64_t path) { return seed * 0x9E3779B97F4A7C15ULL ^ path; }

PathResponses script_path(const MarketModel& model, std::uint64_t path, const char* which) {
  try {
    return model.generate_path(path);
  } catch (const CvError& e) {
    throw CvError::context(std::string("generating script ") + which + std::to_string(path), e);
  }
}

}  // namespace

// What one evaluation carries from step to step; the engine itself stays untouched.
struct ScriptEngine::Evaluation {
  Evaluation(MarketModel& m, const std::optional<std::string>& result) : model(m), result_variable(result) {}

  MarketModel& model;
  const std::optional<std::string>& result_variable;
  std::uint64_t n = 0;
  bool compact = false;
  std::vector<Dual> fallbacks;
  ControlPair expected;
  // Controls in play: betas from pilot paths, and the main paths sweep the corrected result.
  bool controls = false;
  ControlBetas betas;
  ControlBatches batches{0};
  // Whether every main path gave the result a number, and whether the corrected mean is the
  // one returned: the correction paid on the main paths.
  bool result_on_every_path = true;
  bool corrected = false;
  // The work counted when the main paths began, for a second run of them.
  std::uint64_t work_before_main = 0;
  std::map<std::string, double> totals;
  std::vector<ExpectedCashflow> cashflows;
  // Where the caller wants the paths that drew ways counted; none to count nothing.
  DrawnPaths* drawn = nullptr;
  // The steps the paths may take together, those taken by the paths run so far, the paths run
  // and the most branches one of them held, and what the work error says of them.
  std::uint64_t work_limit = 0;
  std::uint64_t work = 0;
  std::uint64_t paths_run = 0;
  std::size_t most_branches = 1;
  std::function<std::string()> work_detail;
};

ScriptEngine::ScriptEngine(EventStream events, Date reference_date, Currency local_currency, MarketIndex local_index,
                           const EvaluationLimits& limits)
    : events_(std::move(events)),
      event_dates_(checked_event_dates(events_, reference_date)),
      local_index_(std::move(local_index)),
      reference_date_(reference_date),
      local_currency_(local_currency),
      limits_(limits) {
  const ScriptPasses passes = run_script_passes(events_, reference_date_, local_currency_, local_index_);
  data_requests_ = passes.requests;
  layout_ = RequestLayout(event_dates_, data_requests_, local_index_);
  max_if_depth_ = passes.max_if_depth;
  level_sizes_ = passes.level_sizes;
  ramp_scale_ = passes.ramp_scale;
  may_split_ = passes.may_split;
  variable_indexes_ = passes.variable_indexes;
  variable_names_ = passes.variable_names;
  payment_count_ = passes.payment_count;
  for (const Event& e : events_.events()) collect_literal_coverages(e.root, coverages_);
  ProgramCompiler compiler(coverages_);
  for (Event& e : events_.events()) compiler.visit(e.root);
  programs_ = compiler.take_programs();
  std::map<std::string, std::size_t> first_slots;
  for (std::size_t slot = 0; slot < variable_names_.size(); ++slot) first_slots.emplace(variable_names_[slot], slot);
  named_slots_.assign(first_slots.begin(), first_slots.end());
  least_work_ = least_path_work(events_, limits_);
  last_payment_date_ = last_payment_of(events_);
  kinked_variables_ = kinked_variables(events_);
}

std::unique_ptr<ScriptEvaluator> ScriptEngine::new_evaluator() const {
  std::unique_ptr<ScriptEvaluator> evaluator;
  if (max_if_depth_ != 0) {
    auto fuzzy = std::make_unique<FuzzyEvaluator>(variable_count(), level_sizes_, ramp_scale_);
    fuzzy->set_branch_limit(limits_.branches);
    fuzzy->set_may_split(may_split_);
    evaluator = std::move(fuzzy);
  } else {
    evaluator = std::make_unique<SingleScenarioEvaluator>(variable_count());
  }
  evaluator->set_limits(limits_);
  evaluator->set_coverages(&coverages_);
  evaluator->set_programs(&programs_);
  return evaluator;
}

std::map<std::string, Value> ScriptEngine::run_events(ScriptEvaluator& evaluator,
                                                      const std::vector<SimulationData>& scenario) const {
  evaluator.set_scenario(&scenario);
  return evaluator.visit_events(events_, variable_names_);
}

std::map<std::string, Value> ScriptEngine::evaluate_scenario(const std::vector<SimulationData>& scenario) const {
  const auto evaluator = new_evaluator();
  return run_events(*evaluator, scenario);
}

std::map<std::string, Value> ScriptEngine::evaluate_scenario_collecting(const std::vector<SimulationData>& scenario,
                                                                        std::vector<ExpectedCashflow>& cashflows,
                                                                        double weight) const {
  const auto evaluator = new_evaluator();
  evaluator->set_payment_recording(true);
  auto values = run_events(*evaluator, scenario);
  merge_payments(cashflows, evaluator->recorded_payments(), weight, local_currency_);
  return values;
}

void ScriptEngine::run_collecting(ScriptEvaluator& evaluator, const std::vector<SimulationData>& scenario,
                                  std::vector<ExpectedCashflow>& cashflows, double weight) const {
  evaluator.reset();
  // Most scripts pay each of their payments once per path.
  evaluator.set_payment_recording(true, payment_count_);
  evaluator.set_scenario(&scenario);
  evaluator.run_events(events_, variable_names_);
  merge_payments(cashflows, evaluator.recorded_payments(), weight, local_currency_);
}

Dual ScriptEngine::evaluate_payment(std::size_t payment_index, Date date,
                                    const std::vector<SimulationResponse<Dual>>& responses) const {
  const std::vector<SimulationData> scenario = scenario_from_responses(responses);
  const auto evaluator = new_evaluator();
  // A path handed over knows no index of its own: its draws are keyed by its answers.
  if (auto* fuzzy = dynamic_cast<FuzzyEvaluator*>(evaluator.get())) {
    std::uint64_t key = payment_index;
    for (const SimulationResponse<Dual>& r : responses) {
      for (const std::optional<Dual>* answer : {&r.discount, &r.forward_rate, &r.fx, &r.spot}) {
        if (*answer) key = (key ^ std::bit_cast<std::uint64_t>((*answer)->value())) * 0x100000001B3ULL;
      }
    }
    fuzzy->set_path_key(key);
  }
  evaluator->set_payment_target(payment_index);
  evaluator->set_cutoff_date(date);
  evaluator->set_scenario(&scenario);
  evaluator->run_events(events_, variable_names_);
  const std::optional<Dual>& captured = evaluator->captured_payment();
  return captured ? *captured : Dual::constant(0.0);
}

// The bond control sums P_I(t,T)/N(t) over the discount factors each event reads on its
// date t. On the discount index that is a martingale, with mean P_d(0,T). Another curve of
// the script's currency moves with the discount index's factor as a fixed spread,
// P_I(t,T) = P_d(t,T) [P_I(0,T)/P_I(0,t)] / [P_d(0,T)/P_d(0,t)], so its mean is
// P_I(0,T) P_d(0,t) / P_I(0,t). The forward control needs no such care: f_I(t) P_d(t,T2)/N(t)
// has mean f_I(0) P_d(0,T2) on any such curve, the spread being fixed.
ControlPair ScriptEngine::control_expectations(const MarketModel& model) const {
  if (data_requests_.size() != event_dates_.size()) {
    throw InternalFault("script engine: " + std::to_string(data_requests_.size()) + " data requests for " +
                        std::to_string(event_dates_.size()) + " events");
  }
  ControlPair expected{Dual::constant(0.0), Dual::constant(0.0)};
  for (std::size_t i = 0; i < data_requests_.size(); ++i) {
    const Date event_date = event_dates_[i];
    for (const DiscountRequest& request : data_requests_[i].discount_requests) {
      Dual df = model.resolve_discount_request(reference_date_, request);
      if (request.index != local_index_) {
        const Dual to_event = model.resolve_discount_request(reference_date_, DiscountRequest{local_index_, event_date});
        const Dual read_to_event = model.resolve_discount_request(reference_date_, DiscountRequest{request.index, event_date});
        df = recorded(df * to_event / read_to_event, df, to_event, read_to_event);
      }
      expected.bond = recorded(expected.bond + df, expected.bond, df);
    }
    for (const ForwardRateRequest& request : data_requests_[i].forward_rate_requests) {
      const Dual forward = model.resolve_forward_rate_request(reference_date_, request);
      const Dual df =
          model.resolve_discount_request(reference_date_, DiscountRequest{local_index_, request.end.value_or(request.date)});
      expected.forward = recorded(expected.forward + forward * df, expected.forward, forward, df);
    }
  }
  return expected;
}

ControlPair ScriptEngine::path_controls(const PathResponses& path, const std::vector<Dual>& fallbacks, bool compact) const {
  ControlPair controls{Dual::constant(0.0), Dual::constant(0.0)};
  const auto& maps = layout_.response_maps();
  const std::size_t n = std::min({path.size(), maps.size(), fallbacks.size()});
  for (std::size_t i = 0; i < n; ++i) {
    const auto& list = path[i];
    const EventResponseMap& map = maps[i];
    const std::size_t base = layout_.base_of(i, compact);
    const Dual& numeraire = numeraire_of(list, fallbacks[i]);
    for (std::size_t k = 0; k < map.discount_count; ++k) {
      const std::size_t p = map.discount_offset - base + k;
      if (p >= list.size() || !list[p].discount) {
        throw CvError::not_found("missing bond control response " + std::to_string(p) + " for event " + std::to_string(i));
      }
      const Dual& df = *list[p].discount;
      controls.bond = recorded(controls.bond + df / numeraire, controls.bond, df, numeraire);
    }
    for (std::size_t k = 0; k < map.forward_count; ++k) {
      const std::size_t pf = map.forward_offset - base + k;
      const std::size_t pd = map.forward_discount_offset - base + k;
      if (pf >= list.size() || !list[pf].forward_rate) {
        throw CvError::not_found("missing forward control response " + std::to_string(pf) + " for event " +
                                 std::to_string(i));
      }
      if (pd >= list.size() || !list[pd].discount) {
        throw CvError::not_found("missing forward discount response " + std::to_string(pd) + " for event " +
                                 std::to_string(i));
      }
      const Dual& forward = *list[pf].forward_rate;
      const Dual& df = *list[pd].discount;
      controls.forward =
          recorded(controls.forward + forward * df / numeraire, controls.forward, forward, df, numeraire);
    }
  }
  return controls;
}

void ScriptEngine::checked_scenario(const PathResponses& path, const std::vector<Dual>& fallbacks, bool compact,
                                    std::vector<SimulationData>& scenario) const {
  if (path.size() != events_.size()) {
    throw CvError::evaluation("model returned " + std::to_string(path.size()) + " dates for " +
                              std::to_string(events_.size()) + " scripted events");
  }
  layout_.fill_scenario_from_path(path, fallbacks, compact, scenario);
}

bool ScriptEngine::set_up_model(MarketModel& model) const {
  model.set_evaluation_dates(event_dates_);
  model.set_requests(layout_.requests());
  model.set_request_dates(optional_dates(layout_.request_dates()));
  return model.uses_compact_dated_requests();
}

bool ScriptEngine::uses_controls(const std::optional<std::string>& result_variable, std::uint64_t n) const {
  if (!result_variable || n < kMinControlPaths || !smooth(*result_variable)) return false;
  const auto& maps = layout_.response_maps();
  return std::any_of(maps.begin(), maps.end(), has_market_reads);
}

void ScriptEngine::refuse_work_beyond_limit(std::uint64_t paths) const {
  // A path that surely passes a limit of its own fails with that limit's error, as it always
  // has, on the first path.
  if (least_work_.operations > limits_.operations || least_work_.elements > limits_.array_elements) return;
  const std::uint64_t per_path = least_work_.steps();
  const std::uint64_t limit = limits_.work_for(paths);
  std::uint64_t total = 0;
  if (!__builtin_mul_overflow(paths, per_path, &total) && total <= limit) return;
  throw work_limit_error(limit, "each of " + std::to_string(paths) + " paths takes at least " + std::to_string(per_path));
}

void ScriptEngine::prepare_path(ScriptEvaluator& evaluator, const Evaluation& ev, std::uint64_t path) const {
  evaluator.set_work_limit(ev.work_limit, &ev.work_detail);
  evaluator.set_work_allowance(ev.work_limit - ev.work);
  if (auto* fuzzy = dynamic_cast<FuzzyEvaluator*>(&evaluator)) fuzzy->set_path_key(path_key(ev.model.path_seed(), path));
}

void ScriptEngine::count_run(Evaluation& ev, const ScriptEvaluator& evaluator) {
  ev.work += evaluator.work();
  ++ev.paths_run;
  ev.most_branches = std::max(ev.most_branches, evaluator.branches_run());
}

ControlBetas ScriptEngine::pilot_betas(Evaluation& ev, const MarkedPaths& paths) const {
  const std::string& result_variable = *ev.result_variable;
  const std::uint64_t n = ev.n;
  const std::uint64_t m = std::min<std::uint64_t>(n, kMaxPilotPaths);
  // Paths 2q and 2q + 1 are an antithetic pair: with an odd n, path n would mirror the last
  // main path and tie the betas to the paths they correct.
  const std::uint64_t first = first_pilot_path(n);
  std::vector<PilotRow> rows;
  rows.reserve(m);
  std::vector<SimulationData> scenario;
  for (std::uint64_t j = 0; j < m; ++j) {
    paths.rewind();
    const PathResponses path = script_path(ev.model, first + j, "pilot path ");
    checked_scenario(path, ev.fallbacks, ev.compact, scenario);
    const auto evaluator = new_evaluator();
    prepare_path(*evaluator, ev, first + j);
    const auto values = run_events(*evaluator, scenario);
    count_run(ev, *evaluator);
    const auto it = values.find(result_variable);
    const Value nothing;
    const Value& result = it == values.end() ? nothing : it->second;
    require_numeric_result(result_variable, result, "pilot path " + std::to_string(first + j));
    const ControlPair c = path_controls(path, ev.fallbacks, ev.compact);
    rows.push_back({result.is_number() ? result.as_number().value() : 0.0, c.bond.value(), c.forward.value()});
  }
  return estimate_control_betas(rows);
}

std::size_t ScriptEngine::named_position(const std::optional<std::string>& name) const {
  if (!name) return named_slots_.size();
  const auto it = std::lower_bound(named_slots_.begin(), named_slots_.end(), *name,
                                   [](const auto& entry, const std::string& key) { return entry.first < key; });
  if (it == named_slots_.end() || it->first != *name) return named_slots_.size();
  return static_cast<std::size_t>(it - named_slots_.begin());
}

const Value* ScriptEngine::number_at(const ScriptEvaluator& evaluator, std::size_t position) const {
  if (position >= named_slots_.size()) return nullptr;
  const std::vector<Value>& vars = evaluator.variables();
  const std::size_t slot = named_slots_[position].second;
  return slot < vars.size() && vars[slot].is_number() ? &vars[slot] : nullptr;
}

void ScriptEngine::run_main_paths(Evaluation& ev, const MarkedPaths& paths) const {
  const double weight = 1.0 / static_cast<double>(ev.n);
  const double count = static_cast<double>(ev.n);
  // Totals by position in named_slots_, and whether any path gave that name a number.
  std::vector<double> sums(named_slots_.size(), 0.0);
  std::vector<char> numeric(named_slots_.size(), 0);
  const std::size_t result_at = named_position(ev.result_variable);
  // The result's mean with the correction.
  double corrected_sum = 0.0;
  ev.work_before_main = ev.work;
  // One evaluator and one scenario serve every path, their memory kept from path to path. A path
  // that splits sweeps its result branch by branch, so that its tape holds one branch at a time.
  const std::unique_ptr<ScriptEvaluator> evaluator = new_evaluator();
  if (auto* fuzzy = dynamic_cast<FuzzyEvaluator*>(evaluator.get()); fuzzy != nullptr && result_at < named_slots_.size()) {
    fuzzy->set_result_sweep(named_slots_[result_at].second, 1.0 / count);
  }
  std::vector<SimulationData> scenario;
  for (std::uint64_t i = 0; i < ev.n; ++i) {
    paths.rewind();
    const PathResponses path = script_path(ev.model, i, "path ");
    checked_scenario(path, ev.fallbacks, ev.compact, scenario);
    prepare_path(*evaluator, ev, i);
    run_collecting(*evaluator, scenario, ev.cashflows, weight);
    count_run(ev, *evaluator);
    if (ev.drawn != nullptr) {
      if (const std::optional<std::size_t> at = evaluator->drawn_event()) {
        if (ev.drawn->by_event.size() <= *at) ev.drawn->by_event.resize(std::max(events_.size(), *at + 1), 0);
        ++ev.drawn->by_event[*at];
        ++ev.drawn->total;
      }
    }

    if (result_at < named_slots_.size()) {
      const std::vector<Value>& vars = evaluator->variables();
      const std::size_t slot = named_slots_[result_at].second;
      if (slot < vars.size()) {
        require_numeric_result(named_slots_[result_at].first, vars[slot], "path " + std::to_string(i));
      }
    }
    std::optional<Dual> adjusted;
    const Value* result = number_at(*evaluator, result_at);
    if (ev.controls) {
      const ControlPair c = path_controls(path, ev.fallbacks, ev.compact);
      if (result != nullptr) {
        const Dual& y = result->as_number();
        const double b1 = ev.betas.bond;
        const double b2 = ev.betas.forward;
        adjusted = recorded(y - b1 * (c.bond - ev.expected.bond) - b2 * (c.forward - ev.expected.forward), y, c.bond,
                            ev.expected.bond, c.forward, ev.expected.forward);
        corrected_sum += adjusted->value() / count;
        ev.batches.add(i, y.value(), c.bond.value(), c.forward.value());
      } else {
        ev.result_on_every_path = false;
      }
    }
    for (std::size_t at = 0; at < named_slots_.size(); ++at) {
      const Value* value = number_at(*evaluator, at);
      if (value == nullptr) continue;
      sums[at] += value->as_number().value() / count;
      numeric[at] = 1;
    }
    // The sweep carries the correction, which the paths are expected to show paying; when
    // they do not, sweep_corrections_back takes it out again.
    const Dual* swept = adjusted ? &*adjusted : (result != nullptr ? &result->as_number() : nullptr);
    if (swept != nullptr) {
      const Dual y = recorded(*swept / count, *swept);
      if (y.has_node()) {
        y.backward_to_mark();
      } else if (evaluator->swept_branches()) {
        // The branches left their adjoints in the path's answers; they go on from there.
        Tape::propagate_to_mark();
      }
    }
  }
  if (ev.controls) {
    ev.corrected = ev.result_on_every_path && ev.batches.correction_pays(ev.betas);
    if (ev.corrected) sums[result_at] = corrected_sum;
  }
  for (std::size_t at = 0; at < named_slots_.size(); ++at) {
    if (numeric[at] != 0) ev.totals.emplace(named_slots_[at].first, sums[at]);
  }
  // A script may divide by zero or overflow; such a mean is no value to report.
  for (const auto& [name, total] : ev.totals) {
    if (!std::isfinite(total)) throw CvError::evaluation("script variable '" + name + "' has no finite mean");
  }
  for (const ExpectedCashflow& flow : ev.cashflows) {
    if (!std::isfinite(flow.amount) || !std::isfinite(flow.value)) {
      throw CvError::evaluation("expected cash flow on " + flow.date.to_str("%Y-%m-%d") + " is not finite");
    }
  }
}

// A sweep adds to the adjoints and never clears them, so sweeping each path's correction
// beta . (c - E) / n on top of the corrected result leaves the plain result's adjoints, and
// whatever the caller's own sweeps left below the mark stays. The paths are the first run's:
// the same values, the same work, no failure.
void ScriptEngine::sweep_corrections_back(Evaluation& ev, const MarkedPaths& paths) const {
  const double count = static_cast<double>(ev.n);
  const double b1 = ev.betas.bond;
  const double b2 = ev.betas.forward;
  const std::size_t result_at = named_position(ev.result_variable);
  std::uint64_t work = ev.work_before_main;
  const std::unique_ptr<ScriptEvaluator> evaluator = new_evaluator();
  std::vector<SimulationData> scenario;
  for (std::uint64_t i = 0; i < ev.n; ++i) {
    paths.rewind();
    const PathResponses path = script_path(ev.model, i, "path ");
    // A path whose result was no number swept nothing; only then is the script run again.
    if (!ev.result_on_every_path) {
      checked_scenario(path, ev.fallbacks, ev.compact, scenario);
      evaluator->reset();
      evaluator->set_payment_recording(false);
      prepare_path(*evaluator, ev, i);
      evaluator->set_work_allowance(ev.work_limit - work);
      evaluator->set_scenario(&scenario);
      evaluator->run_events(events_, variable_names_);
      work += evaluator->work();
      if (number_at(*evaluator, result_at) == nullptr) continue;
    }
    const ControlPair c = path_controls(path, ev.fallbacks, ev.compact);
    const Dual back = recorded((b1 * (c.bond - ev.expected.bond) + b2 * (c.forward - ev.expected.forward)) / count,
                               c.bond, ev.expected.bond, c.forward, ev.expected.forward);
    if (back.has_node()) back.backward_to_mark();
  }
}

std::pair<std::map<std::string, double>, std::vector<ExpectedCashflow>> ScriptEngine::evaluate_with_cashflows(
    MarketModel& model, const std::optional<std::string>& result_variable, const std::vector<PilotRow>* pilot_rows,
    DrawnPaths* drawn) const {
  if (result_variable && !variable_indexes_.contains(*result_variable)) {
    throw CvError::not_found("result variable '" + *result_variable + "' is not defined by the script");
  }
  Evaluation ev(model, result_variable);
  ev.drawn = drawn;
  ev.n = model.n_paths();
  if (ev.n == 0) throw CvError::invalid_value("market model exposes no paths");
  if (ev.n > kMaxPaths) {
    throw CvError::invalid_value("market model exposes " + std::to_string(ev.n) + " paths; a script evaluates at most " +
                                 std::to_string(kMaxPaths));
  }
  ev.controls = uses_controls(result_variable, ev.n);
  const std::uint64_t all_paths = ev.n + (ev.controls ? std::min<std::uint64_t>(ev.n, kMaxPilotPaths) : 0);
  refuse_work_beyond_limit(all_paths);
  ev.work_limit = limits_.work_for(all_paths);
  ev.work_detail = [&ev, all_paths] {
    const auto per_path = [](std::uint64_t steps, std::uint64_t paths) { return paths == 0 ? 0 : steps / paths; };
    std::string text = "n_paths " + std::to_string(ev.n);
    if (all_paths > ev.n) text += " with its pilot paths, " + std::to_string(all_paths) + " paths,";
    text += " may take " + std::to_string(per_path(ev.work_limit, all_paths)) + " steps a path on average; the " +
            std::to_string(ev.paths_run) + " paths run so far took " + std::to_string(per_path(ev.work, ev.paths_run)) +
            " a path";
    if (ev.most_branches > 1) text += ", the branches of a path counted together, up to " + std::to_string(ev.most_branches) + " branches a path";
    return text + ": price fewer paths, or write the note so that fewer of its comparisons split its paths (see "
                  "\"How a smoothed if goes on\" in docs/scripting.md)";
  };
  ev.compact = set_up_model(model);
  ev.fallbacks = layout_.fallback_numeraires(model, reference_date_);
  ev.expected = control_expectations(model);

  // Everything recorded so far (curve pillars, model parameters, fallback numeraires,
  // control expectations) stays below the mark; each path is recorded above it, swept to
  // it and rewound, and once the main paths end one sweep carries the collected adjoints to
  // the inputs. The pilot paths sweep nothing.
  const MarkedPaths paths;
  if (ev.controls) {
    ev.betas = pilot_rows != nullptr && pilot_rows->size() >= 2 ? estimate_control_betas(*pilot_rows)
                                                                : pilot_betas(ev, paths);
    ev.batches = ControlBatches(ev.n);
  }
  {
    const SweepToStart sweep(paths);
    run_main_paths(ev, paths);
    const bool swept_a_correction = ev.controls && (ev.betas.bond != 0.0 || ev.betas.forward != 0.0);
    if (swept_a_correction && !ev.corrected && Tape::is_recording()) sweep_corrections_back(ev, paths);
  }
  sort_cashflows(ev.cashflows);
  return {std::move(ev.totals), std::move(ev.cashflows)};
}

std::map<std::string, double> ScriptEngine::evaluate(MarketModel& model, const std::optional<std::string>& result_variable,
                                                     const std::vector<PilotRow>* pilot_rows,
                                                     DrawnPaths* drawn) const {
  return evaluate_with_cashflows(model, result_variable, pilot_rows, drawn).first;
}

}  // namespace corvane
