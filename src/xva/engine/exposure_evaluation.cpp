#include "xva/engine/exposure_evaluation.hpp"

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

#include "ad/tape.hpp"
#include "ad/tape_scopes.hpp"
#include "utils/cv_error.hpp"
#include "utils/internal_fault.hpp"
#include "xva/engine/adjoint_sum.hpp"
#include "xva/engine/chunk_valuation.hpp"
#include "xva/engine/claim_tables.hpp"
#include "xva/engine/path_chunks.hpp"
#include "xva/engine/run_size.hpp"
#include "xva/engine/xva_worker_pool.hpp"

namespace corvane {

namespace {

// The netting sets of a run in name order, with what each brings besides its claims.
struct RunSets {
  std::vector<std::string> names;
  std::vector<const AggregatorFactories*> factories;  // null: none for that set
  std::vector<const VariationMarginSimulation*> margins;  // null: no margin
  std::vector<std::vector<std::string>> measure_names;  // per set, its factories' names in order
};

RunSets run_sets(std::span<const Date> dates, const std::map<std::string, const std::vector<ContingentClaim>*>& claims,
                 const std::map<std::string, AggregatorFactories>& factories,
                 const std::map<std::string, VariationMarginSimulation>& margins) {
  RunSets sets;
  for (const auto& [name, list] : claims) {
    sets.names.push_back(name);
    const auto f = factories.find(name);
    sets.factories.push_back(f != factories.end() ? &f->second : nullptr);
    const auto m = margins.find(name);
    sets.margins.push_back(m != margins.end() ? &m->second : nullptr);
    sets.measure_names.emplace_back();
    if (f != factories.end()) {
      if (dates.empty() && !f->second.empty()) throw InternalFault("XVA measures need at least one exposure date");
      for (const auto& factory : f->second) sets.measure_names.back().push_back(factory->name());
    }
  }
  return sets;
}

// Set up by the calling thread, and then only read by the workers (the claim tables are
// laid out by them, in the layout's own order).
struct Work {
  const RunSets& sets;
  ClaimTableLayout& layout;
  const XvaModelSetup& setup;
  ChunkRun run;
  std::atomic<std::size_t>* peak_tape_nodes;
};

// The ranges of a run, handed out to the workers in order, and what became of each.
struct Dispatch {
  explicit Dispatch(std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges)
      : chunks(std::move(ranges)), results(chunks.size()), errors(chunks.size()) {}
  const std::vector<std::pair<std::uint64_t, std::uint64_t>> chunks;
  std::vector<std::optional<ChunkResult>> results;
  std::vector<std::exception_ptr> errors;
  std::atomic<std::size_t> next{0};  // the first chunk no worker has taken
  std::atomic<bool> failed{false};
  std::optional<AdjointSum> adjoints;  // with sensitivities
  // The sensitivities swept from the sum, by the worker that added its last chunk.
  std::optional<ChunkResult> sensitivities;

  // A chunk for the calling worker; none once all are taken or one has failed.
  std::optional<std::size_t> take() {
    if (failed.load(std::memory_order_acquire)) return std::nullopt;
    const std::size_t c = next.fetch_add(1, std::memory_order_relaxed);
    return c < chunks.size() ? std::optional<std::size_t>(c) : std::nullopt;
  }
};

// Calls f(set name or null, label, number) for each input and measure parameter on
// the tape, in the order of a chunk's sensitivities: the market's inputs, then each
// netting set's measures' parameters (labelled "{set}.{parameter}").
template <class F>
void for_each_sensitivity_input(const Work& work, const LabelledInputs& inputs,
                                const std::vector<std::vector<AggregatorBundle>>& bundles, F f) {
  for (const auto& [label, input] : inputs) {
    if (input.has_node()) f(nullptr, label, input);
  }
  for (std::size_t k = 0; k < bundles.size(); ++k) {
    for (const AggregatorBundle& bundle : bundles[k]) {
      for (const auto& [label, param] : bundle.params) {
        if (param.has_node()) f(&work.sets.names[k], label, param);
      }
    }
  }
}

std::shared_ptr<const std::vector<std::string>> sensitivity_labels(
    const Work& work, const LabelledInputs& inputs, const std::vector<std::vector<AggregatorBundle>>& bundles) {
  auto labels = std::make_shared<std::vector<std::string>>();
  if (!work.run.sensitivities) return labels;
  for_each_sensitivity_input(work, inputs, bundles,
                             [&](const std::string* set, const std::string& label, const Dual&) {
                               labels->push_back(set != nullptr ? *set + "." + label : label);
                             });
  return labels;
}

// Each netting set's measures on this worker's tape, their inputs fresh leaves.
std::vector<std::vector<AggregatorBundle>> measure_bundles(const Work& work) {
  const std::span<const Date> dates = work.run.dates;
  std::vector<std::vector<AggregatorBundle>> bundles(work.sets.names.size());
  for (std::size_t k = 0; k < bundles.size(); ++k) {
    if (work.sets.factories[k] == nullptr) continue;
    for (const auto& factory : *work.sets.factories[k]) {
      bundles[k].push_back(factory->create_aggregator(dates.front(), dates));
    }
  }
  return bundles;
}

// The run's sensitivities from the summed adjoints of every chunk's market nodes: seeded
// into this worker's market (the same nodes as every other worker's) and swept once.
ChunkResult sweep_summed_adjoints(const Work& work, const ChunkMarket& market, std::span<const double> adjoints) {
  market.paths.sweep_to_start_from(adjoints);
  ChunkResult result;
  result.labels = market.labels;
  result.sensitivities.reserve(market.labels->size());
  for_each_sensitivity_input(work, market.inputs, market.bundles,
                             [&](const std::string*, const std::string&, const Dual& input) {
                               result.sensitivities.push_back(v_part(input.adjoint()));
                             });
  return result;
}

// Hands chunk c's adjoints on the market's nodes over to the run's sum, which leaves them
// zero; the worker adding the last chunk sweeps the sum.
void hand_over_adjoints(const Work& work, Dispatch& dispatch, const ChunkMarket& market, std::size_t c) {
  std::vector<double> adjoints = dispatch.adjoints->buffer(Tape::mark());
  market.paths.take_adjoints(adjoints);
  if (dispatch.adjoints->add(c, std::move(adjoints))) {
    dispatch.sensitivities = sweep_summed_adjoints(work, market, dispatch.adjoints->total());
  }
}

// Builds one market on this worker and runs on it the chunk `current` and those it takes
// next. A market is most of a chunk's set-up (thousands of nodes of path-independent
// terms, a megabyte of memory fresh from the heap), so a worker builds it once, not once
// per chunk. After each chunk the market's adjoints are handed over to the run's sum and go
// back to zero, as a fresh recording has them, so which chunks share a market changes no
// bit. A failure leaves the failing chunk in `current`.
void run_on_one_market(const Work& work, Dispatch& dispatch, std::size_t& current, PathScratch& scratch,
                       std::size_t& peak_nodes) {
  const FreshTape tape(work.run.sensitivities);
  work.setup.with_model(work.run.dates, [&](const MarketModel& model, const LabelledInputs& inputs) {
    const std::vector<std::vector<AggregatorBundle>> bundles = measure_bundles(work);
    const MarkedPaths paths;
    if (!work.layout.wait_for_tables()) return;
    const ChunkMarket market{model, inputs, bundles, sensitivity_labels(work, inputs, bundles), paths};
    for (;;) {
      dispatch.results[current] = value_chunk(work.run, market, dispatch.chunks[current], scratch, peak_nodes);
      if (work.run.sensitivities) hand_over_adjoints(work, dispatch, market, current);
      const std::optional<std::size_t> next = dispatch.take();
      if (!next) return;
      current = *next;
    }
  });
}

// A worker's share of the run: chunks taken one at a time until none is left, so that a
// worker slowed by its neighbours takes fewer. A chunk's exception is its own error, which
// ends the worker and stops the others taking more.
void run_worker(const Work& work, Dispatch& dispatch, std::size_t first) {
  work.layout.lay_out_run_if_first();
  PathScratch scratch;
  std::size_t peak_nodes = 0;
  std::size_t current = first;
  try {
    run_on_one_market(work, dispatch, current, scratch, peak_nodes);
  } catch (...) {
    dispatch.errors[current] = std::current_exception();
    dispatch.failed.store(true, std::memory_order_release);
  }
  if (work.peak_tape_nodes != nullptr) {
    std::size_t seen = work.peak_tape_nodes->load();
    while (seen < peak_nodes && !work.peak_tape_nodes->compare_exchange_weak(seen, peak_nodes)) {
    }
  }
}

// The chunks' results in chunk order, then the run's sensitivities; a failure to lay out
// the claims is the run's, and otherwise the first failing chunk's error.
std::vector<ChunkResult> collect_results(const ClaimTableLayout& layout, Dispatch& dispatch, bool sensitivities) {
  if (layout.failure()) std::rethrow_exception(layout.failure());
  for (const std::exception_ptr& error : dispatch.errors) {
    if (error) std::rethrow_exception(error);
  }
  std::vector<ChunkResult> results;
  results.reserve(dispatch.results.size() + 1);
  for (auto& r : dispatch.results) {
    if (!r) throw InternalFault("XVA chunk neither ran nor failed");
    results.push_back(std::move(*r));
  }
  if (sensitivities && !results.empty()) {
    if (!dispatch.sensitivities) throw InternalFault("XVA chunks' adjoints were not all added");
    results.push_back(std::move(*dispatch.sensitivities));
  }
  return results;
}

}  // namespace

ExposureResult evaluate_with_margin(std::span<const Date> dates,
                                    const std::map<std::string, const std::vector<ContingentClaim>*>& claims,
                                    const std::map<std::string, AggregatorFactories>& factories,
                                    const std::map<std::string, VariationMarginSimulation>& margins,
                                    const XvaModelSetup& setup, ExposureEvaluationOptions options) {
  const std::uint64_t n_paths = setup.n_paths();
  const std::optional<std::size_t> numeraire_request = setup.numeraire_request();
  // The numeraires are kept beside the cube, one table as large as a netting set's.
  const std::uint64_t tables = claims.size() + (numeraire_request ? 1 : 0);
  const std::uint64_t cube_values = saturating_product(saturating_product(n_paths, dates.size()), tables);
  if (cube_values > kMaxCubeValues) {
    throw CvError::invalid_value("XVA exposure cube of " + std::to_string(n_paths) + " paths x " +
                                 std::to_string(dates.size()) + " dates x " + std::to_string(claims.size()) +
                                 " netting sets" + (numeraire_request ? " and their numeraires" : "") + " exceeds " +
                                 std::to_string(kMaxCubeValues) +
                                 " values; run fewer paths, a coarser frequency or fewer netting sets at once");
  }
  const RunSets sets = run_sets(dates, claims, factories, margins);
  ClaimTableLayout layout(dates, claims, sets.margins, numeraire_request);
  const Work work{sets, layout, setup,
                  {dates, sets.margins, layout.tables(), options.sensitivities, numeraire_request},
                  options.peak_tape_nodes};

  // One task per worker that can run: each takes chunks until none is left, building its
  // market only once it has one, so tasks beyond the workers a limit lets run end at once.
  Dispatch dispatch(path_chunks(n_paths));
  const std::size_t workers = std::min(dispatch.chunks.size(), xva_worker_limit());
  if (options.sensitivities) dispatch.adjoints.emplace(dispatch.chunks.size());
  run_on_xva_workers(
      workers,
      [&] {
        if (const std::optional<std::size_t> first = dispatch.take()) run_worker(work, dispatch, *first);
      },
      // Without paths no worker runs, and the tables are still laid out for their errors.
      [&] {
        if (workers == 0) layout.lay_out_alone();
      });
  return reduce_chunk_results(collect_results(layout, dispatch, options.sensitivities), sets.names,
                              sets.measure_names, dates);
}

}  // namespace corvane
