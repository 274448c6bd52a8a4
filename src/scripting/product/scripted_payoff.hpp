// ScriptedPayoff: one payment of a compiled scripted product, as a claim that generates
// its own paths holds it: the shared engine and the payment's number. Any number of
// payoffs on any number of threads share one engine.
//
//   ScriptedPayoff payoff(engine, 0);
//   const Dual amount = payoff.evaluate(claim_date, responses);  // in the engine's request order
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "ad/dual.hpp"
#include "models/market_model.hpp"
#include "time/date.hpp"

namespace corvane {

class ScriptEngine;

class ScriptedPayoff {
 public:
  ScriptedPayoff(std::shared_ptr<const ScriptEngine> engine, std::size_t payment_index)
      : engine_(std::move(engine)), payment_index_(payment_index) {}

  // The payment's amount on the path (0 when not made, or made on or before `date`); a
  // failure is CvError::Context "evaluating scripted payment {index} on {date}".
  Dual evaluate(Date date, const std::vector<SimulationResponse<Dual>>& responses) const;

  const ScriptEngine& engine() const { return *engine_; }
  std::size_t payment_index() const { return payment_index_; }

 private:
  std::shared_ptr<const ScriptEngine> engine_;
  std::size_t payment_index_;
};

}  // namespace corvane
