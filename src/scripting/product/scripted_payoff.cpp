/*
 * Forwards one payment to the shared engine by its number and, when that throws a CvError,
 * rethrows it with the payment and date added; other exceptions pass through unchanged.
 */
#include "scripting/product/scripted_payoff.hpp"

#include <string>

#include "scripting/runtime/script_engine.hpp"
#include "utils/cv_error.hpp"

namespace corvane {

Dual ScriptedPayoff::evaluate(Date date, const std::vector<SimulationResponse<Dual>>& responses) const {
  try {
    return engine_->evaluate_payment(payment_index_, date, responses);
  } catch (const CvError& e) {
    throw CvError::context(
        "evaluating scripted payment " + std::to_string(payment_index_) + " on " + date.to_str("%Y-%m-%d"), e);
  }
}

}  // namespace corvane
