// EvaluationResults: what a pricer returns for one position: the numbers asked for (all
// plain doubles, AD values reduced to their value), the sensitivity map and the cash-flow
// table, the position's identifier and the evaluation date. A member stays absent unless
// its kind was requested and answered. A plain value, independent of any market object.
// No number is reported unless it is finite: every pricer's results pass require_finite.
//
//   auto results = EvaluationResults("SWAP-1", Date(2025, 1, 2)).with_sensitivities(std::move(map));
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "results/cashflows_table.hpp"
#include "results/sensitivity_map.hpp"
#include "time/date.hpp"
#include "utils/cv_error.hpp"

namespace corvane {

struct EvaluationResults {
  EvaluationResults(std::string identifier_, Date evaluation_date_)
      : identifier(std::move(identifier_)), evaluation_date(evaluation_date_) {}

  // Replace what was held before.
  [[nodiscard]] EvaluationResults with_cashflows(CashflowsTable table) &&;
  [[nodiscard]] EvaluationResults with_sensitivities(SensitivityMap map) &&;

  // Throws not_finite for the first number held that is NaN or infinite: the measures in
  // declaration order ("Value", "Yield to maturity", "Modified duration", "Z-spread",
  // "OAS", "Fair rate"), then each sensitivity ("Sensitivity to {label}"), then the cash-flow
  // table row by row ("Cash flow {column} in row {row}", rows counted from 0 as the table
  // shows them). A measure added here is added to that list as well.
  void require_finite() const;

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

// The one error for a reported number, or a step towards one, that is NaN or infinite:
// InvalidValue "{what} of trade {identifier} is not finite: {number}", e.g. "Value of
// trade S is not finite: -inf".
CvError not_finite(std::string_view what, std::string_view identifier, double number);

// Throws not_finite for the first of the scalar measures, in this order, that is held and
// not finite; the one list for results made here and results a Python pricer hands back.
void require_finite_measures(std::string_view identifier, const std::optional<double>& price,
                             const std::optional<double>& yield_to_maturity,
                             const std::optional<double>& modified_duration, const std::optional<double>& z_spread,
                             const std::optional<double>& oas, const std::optional<double>& fair_rate);

}  // namespace corvane
