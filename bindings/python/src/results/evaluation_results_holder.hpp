// The C++ object behind a Python EvaluationResults: converted copies of what an evaluation
// produced, kept as plain rows and turned into DataFrames only when a property is read. It
// holds nothing of the core result, the context or the trade.
//
//   py::object results = make_evaluation_results(EvaluationResultsHolder::from_core(core_results));
#pragma once

#include <pybind11/pytypes.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "results/evaluation_results.hpp"
#include "time/date.hpp"

namespace corvane {

class RecordReader;

// One cash flow as shown to Python: texts as given by a Python pricer, or written from
// the core's date and currency.
struct CashflowRow {
  std::string payment_date;
  std::string type;
  double amount = 0.0;
  std::optional<double> fixing;
  double accrual_period = 0.0;
  std::string currency;
  std::optional<double> caplet_strike;
  std::optional<double> floorlet_strike;
  std::uint64_t leg_index = 0;

  // The record a Python pricer writes for one flow: `cashflow_type` may stand for `type`,
  // and keys the table does not show are skipped, so a pricer may pass richer rows.
  static CashflowRow read(RecordReader& r);
};

struct EvaluationResultsHolder {
  std::optional<double> price;
  std::optional<double> yield_to_maturity;
  std::optional<double> modified_duration;
  std::optional<double> z_spread;
  std::optional<double> oas;
  std::optional<double> fair_rate;
  std::string identifier;
  // In the order produced; a label may repeat (the DataFrame sums them).
  std::optional<std::vector<std::pair<std::string, double>>> sensitivities;
  std::optional<std::vector<CashflowRow>> cashflows;
  Date evaluation_date;

  static EvaluationResultsHolder from_core(EvaluationResults results);

  // The check every native result passes, with the same messages, for the measures and
  // sensitivities a Python pricer hands back through evaluate (cash-flow rows refuse
  // non-finite numbers when they are read). Results built directly keep what they hold.
  void require_finite() const;
};

// A new Python EvaluationResults object holding `results`.
pybind11::object make_evaluation_results(EvaluationResultsHolder results);

// Whether `object` is an EvaluationResults (a Python subclass counts).
bool is_evaluation_results(pybind11::handle object);

}  // namespace corvane
