// ScriptEngine: a compiled scripted product. Creation checks the events' dates, runs the
// compile passes once and lays out the market requests; evaluation then values the events
// on every path of a market model and returns the Monte Carlo mean of every numeric
// variable, with the result variable's sensitivities left in the adjoints of whatever the
// calling thread's tape recorded before the paths (curve pillars, model parameters).
//
//   ScriptEngine engine(EventStream::from_coded(coded), today, Currency::USD, MarketIndexKind::SOFR);
//   const auto means = engine.evaluate(model, "npv");   // means.at("npv")
//
// The engine never changes after creation, so one engine may be evaluated on several
// threads at once; each evaluation keeps its state in locals and records on its own
// thread's tape.
//
// An evaluation's paths, pilot paths included, share one budget of work, so much a path on
// average (EvaluationLimits::work_for). When every path surely takes so much that the paths
// cannot fit it, the evaluation is refused before the model is touched; otherwise it fails as
// soon as the count passes it, naming the paths, their work and their branches so far.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ad/dual.hpp"
#include "currencies/currency.hpp"
#include "indices/market_index.hpp"
#include "models/market_model.hpp"
#include "scripting/data/compiled_program.hpp"
#include "scripting/data/simulation_data.hpp"
#include "scripting/data/value.hpp"
#include "scripting/nodes/event.hpp"
#include "scripting/request/simulation_data_request.hpp"
#include "scripting/runtime/control_variates.hpp"
#include "scripting/runtime/expected_cashflow.hpp"
#include "scripting/runtime/request_layout.hpp"
#include "scripting/evaluators/evaluation_limits.hpp"
#include "scripting/passes/path_work.hpp"
#include "time/date.hpp"

namespace corvane {

class MarkedPaths;
class ScriptEvaluator;

// The main paths of an evaluation that held all the branches a path may and drew the ways of
// further comparisons at random, counted by the event at which each first did.
struct DrawnPaths {
  std::vector<std::uint64_t> by_event;
  std::uint64_t total = 0;
};

class ScriptEngine {
 public:
  // Pilot paths follow the main ones, from the first even path at or after n (so that none
  // is the antithetic partner of a main path), at most kMaxPilotPaths of them. The path count
  // must leave room for them below the generator's last address.
  static constexpr std::size_t kMaxPilotPaths = 64;
  static constexpr std::uint64_t kMaxPaths = std::numeric_limits<std::uint64_t>::max() - kMaxPilotPaths - 1;
  static constexpr std::uint64_t first_pilot_path(std::uint64_t n) { return n + (n & 1); }
  // Control variates need enough paths for the pilot regression to mean something.
  static constexpr std::uint64_t kMinControlPaths = 16;

  // InvalidValue when there is no event, an event precedes the reference date, or the
  // events are out of date order; a failing compile pass passes unchanged (among them the
  // indexer's refusal of a payment or Df dated before its event, and of a RateIndex period
  // that ends before it starts or starts before the reference date). `limits` bound every
  // path and each evaluation's work.
  ScriptEngine(EventStream events, Date reference_date, Currency local_currency, MarketIndex local_index,
               const EvaluationLimits& limits = {});

  // Variable name to its mean over the model's paths (numbers only). With a result
  // variable, its adjoint is swept on every path, and its mean is corrected by control
  // variates when they pay: 16 paths or more, a script that reads a discount factor or a
  // forward, a result that passes no kink (smooth()) and is a number on every path, and runs
  // of the main paths on which the correction is clearly steadier than the plain result
  // (ControlBatches). The sensitivities are those of the mean returned, corrected or not.
  // `pilot_rows`, when given (two rows or more), stand for the pilot paths. `drawn`, when
  // given, counts the main paths that held all the branches a path may and drew the ways of
  // further comparisons (FuzzyEvaluator), by the event at which each first did.
  std::map<std::string, double> evaluate(MarketModel& model, const std::optional<std::string>& result_variable,
                                         const std::vector<PilotRow>* pilot_rows = nullptr,
                                         DrawnPaths* drawn = nullptr) const;
  std::pair<std::map<std::string, double>, std::vector<ExpectedCashflow>> evaluate_with_cashflows(
      MarketModel& model, const std::optional<std::string>& result_variable,
      const std::vector<PilotRow>* pilot_rows = nullptr, DrawnPaths* drawn = nullptr) const;

  // An evaluator of the kind the script needs, reading this engine's coverages and programs,
  // as every path of an evaluation gets one.
  std::unique_ptr<ScriptEvaluator> new_evaluator() const;

  // The events run once on one path's data; every variable's final value by name.
  std::map<std::string, Value> evaluate_scenario(const std::vector<SimulationData>& scenario) const;
  std::map<std::string, Value> evaluate_scenario_collecting(const std::vector<SimulationData>& scenario,
                                                            std::vector<ExpectedCashflow>& cashflows, double weight) const;

  // The amount of payment `payment_index` on a path given as a flat response list in the
  // order of requests(); payments on or before `date` count as made (0). Used by claims
  // that own their paths, from any thread.
  Dual evaluate_payment(std::size_t payment_index, Date date, const std::vector<SimulationResponse<Dual>>& responses) const;

  std::vector<SimulationData> scenario_from_path(const PathResponses& path, const std::vector<Dual>& fallbacks,
                                                 bool compact) const {
    return layout_.scenario_from_path(path, fallbacks, compact);
  }
  std::vector<SimulationData> scenario_from_responses(const std::vector<SimulationResponse<Dual>>& responses) const {
    return layout_.scenario_from_responses(responses);
  }
  // The expected bond and forward controls, resolved at the reference date.
  ControlPair control_expectations(const MarketModel& model) const;
  ControlPair path_controls(const PathResponses& path, const std::vector<Dual>& fallbacks, bool compact) const;

  // The date of the script's last payment; none for a script that pays nothing. A model
  // whose numeraire is the zero bond maturing then deflates a claim paid on it by a number
  // that does not move, and the claims before it by the bond between them.
  const std::optional<Date>& last_payment_date() const { return last_payment_date_; }
  // The events' dates, ascending: the dates a model of the script is simulated on.
  const std::vector<Date>& event_dates() const { return event_dates_; }
  // Hands the model the event dates and the requests, as every evaluation does first; whether
  // its answers come in compact lists.
  bool set_up_model(MarketModel& model) const;
  // Whether the variable's value passes no kink of the paths' draws (no max, min, std,
  // comparison or branch on its way, scripting/passes/kinked_variables.hpp): the only kind
  // of result whose control variates can pay on antithetic Sobol paths.
  bool smooth(const std::string& variable) const { return !kinked_variables_.contains(variable); }

  const EventStream& events() const { return events_; }
  const std::vector<SimulationDataRequest>& data_requests() const { return data_requests_; }
  const std::vector<SimulationRequest>& requests() const { return layout_.requests(); }
  const std::vector<Date>& request_dates() const { return layout_.request_dates(); }
  const std::vector<EventResponseMap>& response_maps() const { return layout_.response_maps(); }
  const RequestLayout& layout() const { return layout_; }
  const MarketIndex& local_index() const { return local_index_; }
  Currency local_currency() const { return local_currency_; }
  Date reference_date() const { return reference_date_; }
  const std::unordered_map<std::string, std::size_t>& variable_indexes() const { return variable_indexes_; }
  // Names by slot: the order in which the script first mentions them.
  const std::vector<std::string>& variable_names() const { return variable_names_; }
  double ramp_scale() const { return ramp_scale_; }
  std::size_t variable_count() const { return variable_names_.size(); }
  const CompiledPrograms& programs() const { return programs_; }
  std::size_t max_if_depth() const { return max_if_depth_; }
  std::size_t payment_count() const { return payment_count_; }

 private:
  struct Evaluation;

  std::map<std::string, Value> run_events(ScriptEvaluator& evaluator, const std::vector<SimulationData>& scenario) const;
  // One path run for the valuation on an evaluator reset for it, its values left there.
  void run_collecting(ScriptEvaluator& evaluator, const std::vector<SimulationData>& scenario,
                      std::vector<ExpectedCashflow>& cashflows, double weight) const;
  // The path's scenario into `scenario`, whose lists are reused.
  void checked_scenario(const PathResponses& path, const std::vector<Dual>& fallbacks, bool compact,
                        std::vector<SimulationData>& scenario) const;
  bool uses_controls(const std::optional<std::string>& result_variable, std::uint64_t n) const;
  // The position of `name` in named_slots_, named_slots_.size() for none.
  std::size_t named_position(const std::optional<std::string>& name) const;
  // The number the evaluator's run left under the name at `position`, none when it is no number.
  const Value* number_at(const ScriptEvaluator& evaluator, std::size_t position) const;
  // The work error, before any path, when `paths` paths cannot fit the work limit.
  void refuse_work_beyond_limit(std::uint64_t paths) const;
  // An evaluator for path `path` of the evaluation: its draws keyed by the path, its work held to
  // what the evaluation has left.
  void prepare_path(ScriptEvaluator& evaluator, const Evaluation& evaluation, std::uint64_t path) const;
  // Counts the work and the branches of the run the evaluator just made.
  static void count_run(Evaluation& evaluation, const ScriptEvaluator& evaluator);
  ControlBetas pilot_betas(Evaluation& evaluation, const MarkedPaths& paths) const;
  void run_main_paths(Evaluation& evaluation, const MarkedPaths& paths) const;
  // The main paths again, each sweeping back out the correction their first run swept with
  // the result, when the correction did not pay.
  void sweep_corrections_back(Evaluation& evaluation, const MarkedPaths& paths) const;

  EventStream events_;
  std::vector<Date> event_dates_;
  std::vector<SimulationDataRequest> data_requests_;
  RequestLayout layout_;
  MarketIndex local_index_;
  std::unordered_map<std::string, std::size_t> variable_indexes_;
  std::vector<std::string> variable_names_;
  // Each name once with the first slot that bears it, in name order: what a path's values
  // by name hold, found without building that map on every path.
  std::vector<std::pair<std::string, std::size_t>> named_slots_;
  std::size_t max_if_depth_ = 0;
  std::vector<std::size_t> level_sizes_;
  // The width scale of the script's smoothed comparisons (scripting/evaluators/smoothing.hpp).
  double ramp_scale_ = 1.0;
  bool may_split_ = false;
  std::size_t payment_count_ = 0;
  // Year fractions of the cvg nodes written with literal texts, parsed once here rather
  // than on every path. Keyed by the address of a node in events_, never dereferenced: a
  // copied engine's nodes are found in no table; their programs carry the numbers, and a
  // node walked instead parses its texts as it runs.
  std::unordered_map<const Node*, double> coverages_;
  // The numeric parts of events_ in flat form; the nodes name their programs here.
  CompiledPrograms programs_;
  Date reference_date_;
  Currency local_currency_;
  EvaluationLimits limits_;
  // The least work every path does when it runs through, for the up-front refusal.
  PathWork least_work_;
  std::optional<Date> last_payment_date_;
  std::set<std::string> kinked_variables_;
};

}  // namespace corvane
