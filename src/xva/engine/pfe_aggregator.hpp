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

using LabelledInputs = std::vector<std::pair<std::string, Dual>>;

class PfeAggregator {
 public:
  virtual ~PfeAggregator() = default;
  virtual std::string name() const = 0;
  // The path's contribution from its discounted exposures, one per exposure date: each
  // date's exposure divided by the path's numeraire there, so money of the evaluation
  // date, whose average over the paths is the exposure's value today. Only the first
  // min(exposures, dates) entries are read. Cannot fail.
  virtual Dual aggregate_path(std::span<const Dual> discounted_exposures, std::span<const Date> dates) const = 0;
};

struct AggregatorBundle {
  // The measure's own inputs as tape leaves, under their labels ("CVA.recovery", ...).
  LabelledInputs params;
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
