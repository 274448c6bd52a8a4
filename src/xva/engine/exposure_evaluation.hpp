// evaluate_with_margin: simulates every netting set's claims over all paths, applies
// variation margin and folds the exposures into the CVA and FVA measures with their
// sensitivities, in parallel on a process-wide oneTBB arena.
//
// The paths are cut into at most kPathPartitions consecutive ranges, a function of the path
// count alone, and the ranges' results are merged in range order: the numbers are the same
// bits on any machine and any number of threads. The workers take the ranges in order, and
// the ranges shrink as the paths left do, so that the workers run out of work at nearly the
// same time. The calling thread runs no range (its tape may hold its own recording); it
// waits outside the arena. Each worker builds one market on its tape and runs the ranges it
// takes on it, each from zero adjoints; a range hands over the adjoints its paths left on
// the market's nodes, which are added up in range order and swept through one worker's
// market once (every worker's market is the same nodes). A worker leaves its tape empty and
// not recording, also when a range fails; any range's failure fails the evaluation, the
// first failing range in path order being reported.
//
//   ExposureResult r = evaluate_with_margin(dates, claims, factories, margins, engine);
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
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

// Most path ranges an evaluation is cut into.
inline constexpr std::uint64_t kPathPartitions = 128;
// A range takes this share of the paths not yet in a range...
inline constexpr std::uint64_t kRangeShareOfRest = 24;
// ...and at least this share of all paths (one path at least).
inline constexpr std::uint64_t kSmallestRangeShare = 1024;
// Largest cube (paths x exposure dates x netting sets values) an evaluation allocates.
inline constexpr std::uint64_t kMaxCubeValues = 100'000'000;

// Wakes the workers of the process-wide XVA arena, starting them on first use, and returns
// at once: a caller with serial work to do before evaluate_with_margin overlaps their
// start-up with it. They run nothing of the caller's but its blocks
// (run_blocks_on_woken_workers), and stay awake until the next evaluation hands out its
// work or some milliseconds have passed; a second call meanwhile changes nothing.
void wake_xva_workers();
// Lets the workers kept awake by wake_xva_workers sleep again, for a caller whose run ended
// before evaluate_with_margin (which lets them go itself).
void release_xva_workers();
// Runs body(b) for every block b in [0, n_blocks) on the calling thread and on the workers
// kept awake by wake_xva_workers, which join while they wait; returns once every block has
// run, rethrowing the first failing block's exception. Without awake workers, or while
// another caller's blocks are open to them, the caller runs them all. The blocks must touch
// no tape.
void run_blocks_on_woken_workers(std::size_t n_blocks, const std::function<void(std::size_t)>& body);

// [start, end) path ranges: each ceil(rest / kRangeShareOfRest) paths of the rest, but at
// least ceil(n / kSmallestRangeShare) and at most the rest; a kPathPartitions-th range
// would take the rest (the shrinking stops short of that). For 1,000 paths: 102 ranges from
// 42 paths down to 1, the last 23 of one path, so that workers ending a run wait for a path
// at most, not for two.
std::vector<std::pair<std::uint64_t, std::uint64_t>> path_chunks(std::uint64_t n_paths);

struct ExposureEvaluationOptions {
  // Off: values only, no tape (for measuring what the sensitivities cost).
  bool sensitivities = true;
  // When set, raised to the most nodes any worker's tape held at once (for the benchmarks).
  std::atomic<std::size_t>* peak_tape_nodes = nullptr;
};

// A model in compact mode (uses_compact_dated_requests) answers on each date only the
// requests due then, in request order: those of the claims not yet paid (from their
// request offsets) and of the margin accounts (collateral FX on every date, remuneration
// entry k on date k); the claims and accounts read their answers at those places, and a
// list of another length is an InternalFault. Otherwise every request has its slot.
// InvalidValue when the cube would exceed kMaxCubeValues; otherwise the first failing
// range's error, unchanged.
ExposureResult evaluate_with_margin(std::span<const Date> dates,
                                    const std::map<std::string, const std::vector<ContingentClaim>*>& claims,
                                    const std::map<std::string, AggregatorFactories>& factories,
                                    const std::map<std::string, VariationMarginSimulation>& margins,
                                    const XvaModelSetup& setup, ExposureEvaluationOptions options = {});

}  // namespace corvane
