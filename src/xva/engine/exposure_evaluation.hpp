// evaluate_book: simulates an XVA run's netting sets over all paths in one simulation of
// the run's dates, values each set on its own dates, applies variation margin and folds the
// exposures into each set's profiles and CVA and FVA with their sensitivities, in parallel on
// the XVA worker pool.
//
// The numbers are the same bits on any machine and any number of threads: the paths are
// cut into ranges that depend on the path count alone (path_chunks.hpp), and the ranges'
// sums are added up in range order. Each worker builds one market on its tape and runs the
// ranges it takes on it (chunk_valuation.hpp), each from zero adjoints; a range hands over
// its sums per netting set and the adjoints its paths left on the market's nodes, which are
// added up in range order and swept through one worker's market once (adjoint_sum.hpp; every
// worker's market is the same nodes), with each set's measures' own inputs swept there too.
// A set's figures depend on its own claims, terms and dates and the paths alone, not on which
// other sets share the run. The calling thread runs no range (its tape may hold its own
// recording) and waits (xva_worker_pool.hpp). A worker leaves its tape empty and not
// recording, also when a range fails; any range's failure fails the evaluation, the first
// failing range in path order being reported.
//
//   ExposureResult r = evaluate_book(book, names, factories, engine);
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "xva/engine/book_layout.hpp"
#include "xva/engine/exposure_result.hpp"
#include "xva/engine/pfe_aggregator.hpp"
#include "xva/engine/xva_model_setup.hpp"

namespace corvane {

// Most numbers an evaluation holds per chunk of paths in flight: each set's profiles and its
// measures' sums over its dates, and, when paths are kept, their values and numeraires.
inline constexpr std::uint64_t kMaxCubeValues = 100'000'000;

struct ExposureEvaluationOptions {
  // Off: values only, no tape (for measuring what the sensitivities cost).
  bool sensitivities = true;
  // On: each set's values and numeraires on every path are kept in its cube (NpvCube::paths),
  // for a caller that reads them.
  bool keep_paths = false;
  // When set, raised to the most nodes any worker's tape held at once (for the benchmarks).
  std::atomic<std::size_t>* peak_tape_nodes = nullptr;
};

// `names` and `factories` per set of `book`, in its order; each set's measures are made by
// its factories on its own dates. The market answers the book's requests on its dates
// (XvaModelSetup::with_model). InvalidValue when what the evaluation holds would exceed
// kMaxCubeValues; otherwise the first failing range's error, unchanged.
ExposureResult evaluate_book(const BookLayout& book, std::span<const std::string> names,
                             std::span<const AggregatorFactories* const> factories, const XvaModelSetup& setup,
                             ExposureEvaluationOptions options = {});

}  // namespace corvane
