// The script tests' shared set-up: a one-line text of a syntax tree (a comparison the
// condition transform marked crisp reads "Superior crisp(...)"); a script compiled through
// the passes the engine runs (run_script_passes), with the flat programs the engine compiles from it; market data sized to
// its requests; an engine over the USD SOFR market; and the check that the flat programs
// give exactly what walking the tree gives.
//
//   EXPECT_EQ(script_tree_text(parse_script("x = 1 + 2;")), "Block(Assign(Variable x, Add(Constant 1, Constant 2)))");
//   const CompiledScript c = compile_script({{Date(2025, 6, 30), "x = Spot(\"S\") * 2;"}});
//   const std::vector<SimulationData> scenario = flat_script_scenario(c, {.spot = 100.0});
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ad/tape.hpp"
#include "scripting/data/compiled_program.hpp"
#include "scripting/nodes/event.hpp"
#include "scripting/nodes/node.hpp"
#include "scripting/parsing/parser.hpp"
#include "scripting/runtime/script_engine.hpp"
#include "scripting/evaluators/evaluator.hpp"
#include "scripting/evaluators/fuzzy_evaluator.hpp"
#include "scripting/passes/program_compiler.hpp"
#include "scripting/passes/script_passes.hpp"
#include "utils/cv_error.hpp"

namespace corvane {

inline std::string script_tree_text(const Node& node) {
  std::string out(name(node.kind()));
  switch (node.kind()) {
    case NodeKind::Variable: return out + " " + node.var_data().name;
    case NodeKind::Constant: return out + " " + node.var_data().name;
    case NodeKind::String: return out + " \"" + node.text() + "\"";
    case NodeKind::True:
    case NodeKind::False: return out;
    default: break;
  }
  if (node.crisp()) out += " crisp";
  std::vector<std::string> parts;
  for (const Node& child : node.children()) parts.push_back(script_tree_text(child));
  if (node.kind() == NodeKind::Index || node.kind() == NodeKind::For) parts.push_back("[" + script_tree_text(node.operand()) + "]");
  if (node.kind() == NodeKind::For) out += " " + node.var_data().name;
  out += "(";
  for (std::size_t i = 0; i < parts.size(); ++i) out += (i == 0 ? "" : ", ") + parts[i];
  return out + ")";
}

// `piece` written `n` times: the long and deep scripts of the limit tests.
inline std::string repeated_text(std::string_view piece, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += piece;
  return out;
}

struct CompiledScript {
  EventStream events;
  std::vector<std::string> names;
  std::vector<SimulationDataRequest> requests;
  std::size_t max_if_depth = 0;
  std::vector<std::size_t> level_sizes;
  double ramp_scale = 1.0;
  // What the domain pass found: its decisions in order, and each slot's domain after it.
  std::vector<Decision> decisions;
  std::vector<Domain> domains;
};

// The script through the engine's passes. `reference`: the evaluation date, on which reads are
// the same on every path; none by default.
inline CompiledScript compile_script(const std::vector<CodedEvent>& coded, Currency local = Currency::USD,
                                     Date reference = Date()) {
  CompiledScript c{EventStream::from_coded(coded), {}, {}, 0, {}, 1.0, {}, {}};
  ScriptPasses passes = run_script_passes(c.events, reference, local, MarketIndex::parse("SOFR"));
  c.names = std::move(passes.variable_names);
  c.requests = std::move(passes.requests);
  c.max_if_depth = passes.max_if_depth;
  c.level_sizes = std::move(passes.level_sizes);
  c.ramp_scale = passes.ramp_scale;
  c.decisions = std::move(passes.decisions);
  c.domains = std::move(passes.domains);
  return c;
}

// A copy of a compiled script's events with the flat programs an engine compiles for them,
// and the year fractions of their literal cvg nodes, keyed by those nodes. The events own
// the nodes the keys name, and a move leaves the nodes where they are.
struct ProgrammedScript {
  EventStream events;
  std::unordered_map<const Node*, double> coverages;
  CompiledPrograms programs;
};

inline ProgrammedScript programmed_script(const CompiledScript& c) {
  ProgrammedScript p{c.events, {}, {}};
  for (const Event& e : p.events.events()) collect_literal_coverages(e.root, p.coverages);
  ProgramCompiler compiler(p.coverages);
  for (Event& e : p.events.events()) compiler.visit(e.root);
  p.programs = compiler.take_programs();
  return p;
}

// One level per kind of market data, for every answer of that kind.
struct ScriptMarketLevels {
  double discount = 1.0;
  double forward = 0.0;
  double fx = 1.0;
  double spot = 100.0;
  double numeraire = 1.0;
};

// Each event's market data: every list as long as the event's requests of its kind, every
// answer at its kind's level.
inline std::vector<SimulationData> flat_script_scenario(const CompiledScript& c, const ScriptMarketLevels& levels) {
  std::vector<SimulationData> scenario;
  for (const SimulationDataRequest& r : c.requests) {
    SimulationData d;
    d.discount_factors.assign(r.discount_requests.size(), Dual::constant(levels.discount));
    d.forward_rates.assign(r.forward_rate_requests.size(), Dual::constant(levels.forward));
    d.fx_rates.assign(r.fx_requests.size(), Dual::constant(levels.fx));
    d.spots.assign(r.spot_requests.size(), Dual::constant(levels.spot));
    d.numeraire = Dual::constant(levels.numeraire);
    scenario.push_back(d);
  }
  return scenario;
}

// The text of the CvError that `action` throws; empty when it runs through.
template <class Action>
std::string script_failure_text(Action&& action) {
  try {
    action();
  } catch (const CvError& e) {
    return e.text();
  }
  return {};
}

// An engine over the USD market, discounting on SOFR.
inline ScriptEngine script_engine_of(const std::vector<CodedEvent>& coded, Date reference,
                                     const EvaluationLimits& limits = {}) {
  return ScriptEngine(EventStream::from_coded(coded), reference, Currency::USD, MarketIndexKind::SOFR, limits);
}

// A run's outcome in full: every variable's final value to the bit, or the failure's text.
inline std::string program_value_text(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Number: {
      const Dual& x = v.as_number();
      return "n" + std::to_string(std::bit_cast<std::uint64_t>(x.value())) + (x.has_node() ? "*" : "");
    }
    case Value::Kind::Bool: return v.as_bool() ? "true" : "false";
    case Value::Kind::String: return "'" + v.as_string() + "'";
    case Value::Kind::Array: {
      std::string out = "[";
      for (const Value& e : v.elements()) out += program_value_text(e) + ",";
      return out + "]";
    }
    default: return "empty";
  }
}

inline std::string walk_or_program_outcome(ScriptEvaluator& evaluator, const EventStream& events,
                                           const std::vector<std::string>& names) {
  try {
    evaluator.run_events(events, names);
  } catch (const CvError& e) {
    return "failed: " + e.text();
  }
  std::string out;
  for (const Value& v : evaluator.variables()) out += program_value_text(v) + ";";
  for (const RecordedPayment& p : evaluator.recorded_payments()) {
    out += "paid " + std::to_string(std::bit_cast<std::uint64_t>(p.amount)) + " worth " +
           std::to_string(std::bit_cast<std::uint64_t>(p.value)) + ";";
  }
  return out;
}

inline std::vector<SimulationData> scenario_on_tape(std::vector<SimulationData> scenario) {
  for (SimulationData& d : scenario) {
    for (std::vector<Dual>* list : {&d.discount_factors, &d.forward_rates, &d.fx_rates, &d.spots}) {
      for (Dual& x : *list) x.put_on_tape();
    }
    d.numeraire.put_on_tape();
  }
  return scenario;
}

// The flat programs of a script's numeric parts must give exactly what walking its tree
// gives, failures and the limits they hit included, plainly and smoothed, off the tape and
// recording (where they must also record as many nodes), and again on an evaluator reset
// between runs.
inline void expect_programs_match_the_walk(const CompiledScript& c, const std::vector<SimulationData>& scenario,
                                           const EvaluationLimits& limits, const std::string& script) {
  // Each tree with its own table of literal coverages, as an engine keeps them.
  std::unordered_map<const Node*, double> walked_coverages;
  for (const Event& e : c.events.events()) collect_literal_coverages(e.root, walked_coverages);
  const ProgrammedScript programmed = programmed_script(c);
  for (const bool recording : {false, true}) {
    if (recording) Tape::start_recording();
    const std::vector<SimulationData> data = recording ? scenario_on_tape(scenario) : scenario;
    for (const bool smoothed : {false, true}) {
      std::unique_ptr<ScriptEvaluator> walked;
      std::unique_ptr<ScriptEvaluator> flat;
      if (smoothed) {
        walked = std::make_unique<FuzzyEvaluator>(c.names.size(), c.level_sizes);
        flat = std::make_unique<FuzzyEvaluator>(c.names.size(), c.level_sizes);
      } else {
        walked = std::make_unique<SingleScenarioEvaluator>(c.names.size());
        flat = std::make_unique<SingleScenarioEvaluator>(c.names.size());
      }
      for (ScriptEvaluator* e : {walked.get(), flat.get()}) {
        e->set_limits(limits);
        e->set_scenario(&data);
        e->set_payment_recording(true);
      }
      walked->set_coverages(&walked_coverages);
      flat->set_coverages(&programmed.coverages);
      flat->set_programs(&programmed.programs);
      const auto outcome = [&](ScriptEvaluator& e, const EventStream& events) {
        const std::size_t start = Tape::size();
        const std::string out =
            walk_or_program_outcome(e, events, c.names) + " nodes " + std::to_string(Tape::size() - start);
        if (recording) Tape::rewind_to(start);
        return out;
      };
      const std::string expected = outcome(*walked, c.events);
      const std::string what = std::string(recording ? "recording, " : "") + (smoothed ? "smoothed: " : "plain: ");
      EXPECT_EQ(outcome(*flat, programmed.events), expected) << what << script;
      // Once more on the same evaluator, reset, as the engine runs path after path.
      flat->reset();
      EXPECT_EQ(outcome(*flat, programmed.events), expected) << what << "after reset: " << script;
    }
    if (recording) Tape::stop_recording();
  }
}

}  // namespace corvane
