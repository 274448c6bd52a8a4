// Valuing a scripted product inside a built pricing context: one LGM rate model per index
// that has a model (the script's own assignments over the pricer configurations'), each on
// the bootstrapped curve of its index, in one LGM market model over Dual, and the
// compiled script evaluated over its paths on the calling thread.
//
//   const auto valuation = evaluate_scripted_product(product, context, 1000, 42);  // .means: (name, mean) by slot
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "context/pricing_context.hpp"
#include "models/model_configuration.hpp"
#include "scripting/product/scripted_product.hpp"

namespace corvane {

// The rate models of a script's indices in the order they join the market model: by the
// index's display text, ties by its debug text, so one seed gives one result.
std::vector<std::pair<MarketIndex, ModelConfiguration>> script_rate_models(const ScriptedProduct& product,
                                                                           const PricingContext& context);

// What a valuation found: the mean of every numeric variable, in the order the script first
// names them, and the paths that held all the branches a path may keep apart and drew the ways of
// further comparisons at random (FuzzyEvaluator), by the date of the event at which each first
// did, in event order, with their total.
struct ScriptValuation {
  std::vector<std::pair<std::string, double>> means;
  std::vector<std::pair<Date, std::uint64_t>> drawn;
  std::uint64_t drawn_paths = 0;
};

// The valuation of the script over `n_paths` paths of the seed `seed`. The
// discount index is the product's, else the context's collateral index when the product
// is in the collateral currency. A script the context cannot set up a market for (no
// discount index, no model or no curve for an index, a model of the wrong kind or mean
// reversion) is a plain CvError, its message read by users as is. Whatever this records
// on the calling thread's tape is discarded before it returns, on failure too: the tape
// is handed back as it was found.
ScriptValuation evaluate_scripted_product(const ScriptedProduct& product, const PricingContext& context,
                                         std::uint64_t n_paths, std::uint64_t seed);

// What a user is told of a valuation over `n_paths` paths some of which drew ways: how many, from
// which events, what it means and what to do; empty when none did.
std::string drawn_paths_text(const ScriptValuation& valuation, std::uint64_t n_paths);

}  // namespace corvane
