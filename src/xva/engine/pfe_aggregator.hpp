// The interfaces of an XVA measure. A factory holds one netting set's inputs of the measure
// for a run and is shared read-only by every worker; each worker asks it for its own
// aggregator, whose inputs are fresh leaves on the worker's tape, and the aggregator folds
// one path's discounted exposures into that path's contribution to the measure.
//
//   AggregatorBundle bundle = factory.create_aggregator(today, dates);
//   Dual contribution = bundle.aggregator->aggregate_path(discounted_exposures, dates);
#pragma once

#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "ad/dual.hpp"
#include "time/date.hpp"

namespace corvane {

class RecordedGradient;

using LabelledInputs = std::vector<std::pair<std::string, Dual>>;

// A measure's path contribution in plain numbers, as every measure of the library is made:
// from a path's discounted exposures D_i, one per exposure date,
//   contribution = ((sum over dates i >= 1 counted of (D_i * first_i) * second_i) * scale) * inv_n_paths
// where a date counts unless `positive_part` and D_i < 0. The run folds its paths with these
// in plain numbers, and carries its sensitivities to first_i and scale back to the measure's
// inputs through the aggregator's own numbers (PfeAggregator::add_adjoints).
struct MeasureTerms {
  bool positive_part = false;
  std::vector<double> first;   // per exposure date (entry 0 unread)
  std::vector<double> second;  // per exposure date (entry 0 unread)
  double scale = 1.0;
  double inv_n_paths = 1.0;
};

class PfeAggregator {
 public:
  virtual ~PfeAggregator() = default;
  virtual std::string name() const = 0;
  // The path's contribution from its discounted exposures, one per exposure date: each
  // date's exposure divided by the path's numeraire there, so money of the evaluation
  // date, whose average over the paths is the exposure's value today. Only the first
  // min(exposures, dates) entries are read. Cannot fail.
  virtual Dual aggregate_path(std::span<const Dual> discounted_exposures, std::span<const Date> dates) const = 0;
  // The same contribution as MeasureTerms over the values of this aggregator's numbers, for
  // `dates`: folded in the same operations, it has aggregate_path's bits.
  virtual MeasureTerms terms(std::span<const Date> dates) const = 0;
  // Adds to `gradient` the derivatives of a sum of contributions in its numbers, given that
  // sum's derivatives in each first_i (entry 0 unread) and in scale.
  virtual void add_adjoints(RecordedGradient& gradient, std::span<const double> first_adjoints,
                            double scale_adjoint) const = 0;
};

struct AggregatorBundle {
  // The measure's own inputs as tape leaves, under their labels ("CVA.recovery", ...): the
  // run reports them as the netting set's ("A.CVA.recovery").
  LabelledInputs params;
  // The market's quotes the measure reads beside the simulation (a funding curve's and the
  // collateral curve's, the quotes of the curve a credit curve was stripped over), under their
  // own labels: the run adds their shares to the market's rows of those quotes.
  LabelledInputs market_quotes;
  std::unique_ptr<PfeAggregator> aggregator;
};

class PfeAggregatorFactory {
 public:
  virtual ~PfeAggregatorFactory() = default;
  virtual std::string name() const = 0;
  // A fresh aggregator on the calling thread's tape. Cannot fail.
  virtual AggregatorBundle create_aggregator(Date evaluation_date, std::span<const Date> dates) const = 0;
};

using AggregatorFactories = std::vector<std::unique_ptr<PfeAggregatorFactory>>;

}  // namespace corvane
