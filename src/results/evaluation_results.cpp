#include "results/evaluation_results.hpp"

#include <utility>

namespace corvane {

EvaluationResults EvaluationResults::with_cashflows(CashflowsTable table) && {
  cashflows = std::move(table);
  return std::move(*this);
}

EvaluationResults EvaluationResults::with_sensitivities(SensitivityMap map) && {
  sensitivities = std::move(map);
  return std::move(*this);
}

}  // namespace corvane
