// The check that a script's flat programs give exactly what walking its tree gives: the
// same final values to the bit, payments, failure texts and tape nodes, plainly and
// smoothed, off the tape and recording, and again on an evaluator reset between runs.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "ad/tape.hpp"
#include "scripting/visitors/evaluator.hpp"
#include "scripting/visitors/fuzzy_evaluator.hpp"
#include "scripting/visitors/program_compiler.hpp"
#include "support/script_support.hpp"
#include "utils/cv_error.hpp"

namespace corvane {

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
// recording (where they must also record as many nodes).
inline void expect_programs_match_the_walk(const CompiledScript& c, const std::vector<SimulationData>& scenario,
                                           const EvaluationLimits& limits, const std::string& script) {
  // Each tree with its own table of literal coverages, as an engine keeps them.
  EventStream programmed = c.events;
  std::unordered_map<const Node*, double> walked_coverages;
  for (const Event& e : c.events.events()) collect_literal_coverages(e.root, walked_coverages);
  std::unordered_map<const Node*, double> coverages;
  for (const Event& e : programmed.events()) collect_literal_coverages(e.root, coverages);
  ProgramCompiler compiler(coverages);
  for (Event& e : programmed.events()) compiler.visit(e.root);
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
      flat->set_coverages(&coverages);
      flat->set_programs(&compiler.programs());
      const auto outcome = [&](ScriptEvaluator& e, const EventStream& events) {
        const std::size_t start = Tape::size();
        const std::string out =
            walk_or_program_outcome(e, events, c.names) + " nodes " + std::to_string(Tape::size() - start);
        if (recording) Tape::rewind_to(start);
        return out;
      };
      const std::string expected = outcome(*walked, c.events);
      const std::string what = std::string(recording ? "recording, " : "") + (smoothed ? "smoothed: " : "plain: ");
      EXPECT_EQ(outcome(*flat, programmed), expected) << what << script;
      // Once more on the same evaluator, reset, as the engine runs path after path.
      flat->reset();
      EXPECT_EQ(outcome(*flat, programmed), expected) << what << "after reset: " << script;
    }
    if (recording) Tape::stop_recording();
  }
}

}  // namespace corvane
