// evaluate_with_margin: simulates every netting set's claims over all paths, applies
// variation margin and folds the exposures into the CVA and FVA measures with their
// sensitivities, in parallel on the XVA worker pool.
//
// The numbers are the same bits on any machine and any number of threads: the paths are
// cut into ranges that depend on the path count alone (path_chunks.hpp), and the ranges'
// results are merged in range order. Each worker builds one market on its tape and runs the
// ranges it takes on it (chunk_valuation.hpp), each from zero adjoints; the adjoints a
// range's paths leave on the market's nodes are added up in range order and swept through
// one worker's market once (adjoint_sum.hpp; every worker's market is the same nodes). The
// claim tables every path reads are laid out by the workers while they build their markets
// (claim_tables.hpp). The calling thread runs no range (its tape may hold its own
// recording) and waits (xva_worker_pool.hpp). A worker leaves its tape empty and not
// recording, also when a range fails; any range's failure fails the evaluation, the first
// failing range in path order being reported.
//
//   ExposureResult r = evaluate_with_margin(dates, claims, factories, margins, engine);
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "xva/contingent_claim.hpp"
#include "xva/engine/exposure_result.hpp"
#include "xva/engine/pfe_aggregator.hpp"
#include "xva/engine/xva_model_setup.hpp"
#include "xva/visitors/variation_margin_simulation.hpp"

namespace corvane {

// Largest cube (paths x exposure dates x netting sets values, and as many numeraires as one
// netting set's values) an evaluation allocates.
inline constexpr std::uint64_t kMaxCubeValues = 100'000'000;

struct ExposureEvaluationOptions {
  // Off: values only, no tape (for measuring what the sensitivities cost).
  bool sensitivities = true;
  // When set, raised to the most nodes any worker's tape held at once (for the benchmarks).
  std::atomic<std::size_t>* peak_tape_nodes = nullptr;
};

// A model in compact mode (uses_compact_dated_requests) answers on each date only the
// requests due then, in request order: those of the claims not yet paid (from their
// request offsets), of the margin accounts (collateral FX on every date, remuneration
// entry k on date k) and the setup's numeraire request (every date); the claims, accounts
// and numeraire are read at those places, and a list of another length is an
// InternalFault. Otherwise every request has its slot. Each netting set's exposures are
// divided by the path's numeraire on their date before the measures fold them, and the
// cubes carry the numeraires for the profiles.
// InvalidValue when the cube would exceed kMaxCubeValues; otherwise the first failing
// range's error, unchanged.
ExposureResult evaluate_with_margin(std::span<const Date> dates,
                                    const std::map<std::string, const std::vector<ContingentClaim>*>& claims,
                                    const std::map<std::string, AggregatorFactories>& factories,
                                    const std::map<std::string, VariationMarginSimulation>& margins,
                                    const XvaModelSetup& setup, ExposureEvaluationOptions options = {});

}  // namespace corvane
