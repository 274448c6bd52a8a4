#include "results/evaluation_results.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "utils/internal_fault.hpp"
#include "utils/number_text.hpp"

namespace corvane {
namespace {

// The texts are put together only for a number that fails: the check runs on every result.
bool is_finite(const std::optional<double>& number) { return !number || std::isfinite(*number); }

void require_finite_number(std::string_view what, std::string_view identifier, const std::optional<double>& number) {
  if (!is_finite(number)) throw not_finite(what, identifier, *number);
}

void require_finite_cell(std::string_view column, std::size_t row, std::string_view identifier,
                         const std::optional<double>& number) {
  if (!is_finite(number)) {
    throw not_finite("Cash flow " + std::string(column) + " in row " + std::to_string(row), identifier, *number);
  }
}

// Whether no number is infinite or NaN, read as bits: an exponent of all ones marks both,
// and adding one to that exponent carries into the sign bit, which no masked exponent
// reaches otherwise. A mask, an add and an or per number, with no compare, so the compiler
// runs the pass two numbers to an instruction, and unrolled: the check runs on every report.
bool all_finite(const double* numbers, std::size_t count) {
  constexpr std::uint64_t kExponent = 0x7ff0000000000000;
  constexpr std::uint64_t kExponentOne = 0x0010000000000000;
  std::uint64_t carried = 0;
#pragma GCC unroll 4
  for (std::size_t i = 0; i < count; ++i) {
    std::uint64_t bits;
    std::memcpy(&bits, numbers + i, sizeof bits);
    carried |= (bits & kExponent) + kExponentOne;
  }
  return (carried >> 63) == 0;
}

void require_finite_row(const CashflowsTable& table, std::size_t row, std::string_view identifier) {
  require_finite_cell("amount", row, identifier, table.amount[row]);
  require_finite_cell("fixing", row, identifier, table.fixing[row]);
  require_finite_cell("accrual_period", row, identifier, table.accrual_period[row]);
  require_finite_cell("caplet_strike", row, identifier, table.caplet_strike[row]);
  require_finite_cell("floorlet_strike", row, identifier, table.floorlet_strike[row]);
}

}  // namespace

CvError not_finite(std::string_view what, std::string_view identifier, double number) {
  return CvError::invalid_value(std::string(what) + " of trade " + std::string(identifier) +
                                " is not finite: " + number_text(number));
}

void require_finite_measures(std::string_view identifier, const std::optional<double>& price,
                             const std::optional<double>& yield_to_maturity,
                             const std::optional<double>& modified_duration, const std::optional<double>& z_spread,
                             const std::optional<double>& oas, const std::optional<double>& fair_rate) {
  require_finite_number("Value", identifier, price);
  require_finite_number("Yield to maturity", identifier, yield_to_maturity);
  require_finite_number("Modified duration", identifier, modified_duration);
  require_finite_number("Z-spread", identifier, z_spread);
  require_finite_number("OAS", identifier, oas);
  require_finite_number("Fair rate", identifier, fair_rate);
}

void EvaluationResults::require_finite() const {
  require_finite_measures(identifier, price, yield_to_maturity, modified_duration, z_spread, oas, fair_rate);
  if (sensitivities) {
    const SensitivityMap::Keys labels = sensitivities->instrument_keys();
    const std::vector<double>& values = sensitivities->values();
    // Only the entries with a label are ever shown; the rest are not reported.
    const std::size_t shown = std::min(labels.size(), values.size());
    const double* const sensitivity = values.data();
    if (!all_finite(sensitivity, shown)) {
      for (std::size_t i = 0; i < shown; ++i) {
        if (!std::isfinite(sensitivity[i])) throw not_finite("Sensitivity to " + labels[i], identifier, sensitivity[i]);
      }
    }
  }
  if (cashflows) {
    const CashflowsTable& t = *cashflows;
    for (const std::size_t column : {t.amount.size(), t.fixing.size(), t.accrual_period.size(),
                                     t.caplet_strike.size(), t.floorlet_strike.size()}) {
      if (column != t.size()) throw InternalFault("cash-flow table columns of unequal length");
    }
    for (std::size_t row = 0; row < cashflows->size(); ++row) require_finite_row(*cashflows, row, identifier);
  }
}

EvaluationResults EvaluationResults::with_cashflows(CashflowsTable table) && {
  cashflows = std::move(table);
  return std::move(*this);
}

EvaluationResults EvaluationResults::with_sensitivities(SensitivityMap map) && {
  sensitivities = std::move(map);
  return std::move(*this);
}

}  // namespace corvane
