// EvaluationResults: what a pricer returns for one position: the numbers asked for (all
// plain doubles, AD values reduced to their value), the sensitivity map and the cash-flow
// table, the position's identifier and the evaluation date. A member stays absent unless
// its kind was requested and answered. A plain value, independent of any market object.
//
//   auto results = EvaluationResults("SWAP-1", Date(2025, 1, 2)).with_sensitivities(std::move(map));
#pragma once

#include <optional>
#include <string>

#include "results/cashflows_table.hpp"
#include "results/sensitivity_map.hpp"
#include "time/date.hpp"

namespace corvane {

struct EvaluationResults {
  EvaluationResults(std::string identifier_, Date evaluation_date_)
      : identifier(std::move(identifier_)), evaluation_date(evaluation_date_) {}

  // Replace what was held before.
  [[nodiscard]] EvaluationResults with_cashflows(CashflowsTable table) &&;
  [[nodiscard]] EvaluationResults with_sensitivities(SensitivityMap map) &&;

  std::optional<double> price;
  std::optional<double> yield_to_maturity;
  std::optional<double> modified_duration;
  std::optional<double> z_spread;
  std::optional<double> oas;
  std::optional<double> fair_rate;
  std::string identifier;
  std::optional<SensitivityMap> sensitivities;
  std::optional<CashflowsTable> cashflows;
  Date evaluation_date;
};

}  // namespace corvane
