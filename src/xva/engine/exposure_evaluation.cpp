#include "xva/engine/exposure_evaluation.hpp"

#include <algorithm>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "ad/recorded_gradient.hpp"
#include "ad/tape.hpp"
#include "ad/tape_scopes.hpp"
#include "utils/cv_error.hpp"
#include "utils/internal_fault.hpp"
#include "xva/engine/adjoint_sum.hpp"
#include "xva/engine/chunk_valuation.hpp"
#include "xva/engine/path_chunks.hpp"
#include "xva/engine/run_size.hpp"
#include "xva/engine/xva_worker_pool.hpp"

namespace corvane {

namespace {

// Set up by the calling thread, and then only read by the workers.
struct Work {
  const BookLayout& book;
  std::span<const std::string> names;
  std::span<const AggregatorFactories* const> factories;
  const XvaModelSetup& setup;
  ChunkRun run;
  std::atomic<std::size_t>* peak_tape_nodes;
};

// What the worker adding the last chunk finds by sweeping the sums: the market's sensitivities
// under their labels (the simulation's inputs, and the quotes each set's measures read beside
// it), and per set its measures' own, in the order its measures give them.
struct Swept {
  std::vector<std::pair<std::string, double>> market;
  std::vector<std::vector<std::pair<std::string, double>>> own;
};

// The ranges of a run, handed out to the workers in order, and what became of each.
struct Dispatch {
  explicit Dispatch(std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges)
      : chunks(std::move(ranges)), paths(chunks.size()), errors(chunks.size()), sums(chunks.size()) {}
  const std::vector<std::pair<std::uint64_t, std::uint64_t>> chunks;
  std::vector<std::optional<ChunkPaths>> paths;  // when kept
  std::vector<std::exception_ptr> errors;
  std::atomic<std::size_t> next{0};  // the first chunk no worker has taken
  std::atomic<bool> failed{false};
  // Each chunk's sums per set, then (with sensitivities) its adjoints on the market's nodes.
  AdjointSum sums;
  std::optional<Swept> swept;  // by the worker that added the last chunk

  // A chunk for the calling worker; none once all are taken or one has failed.
  std::optional<std::size_t> take() {
    if (failed.load(std::memory_order_acquire)) return std::nullopt;
    const std::size_t c = next.fetch_add(1, std::memory_order_relaxed);
    return c < chunks.size() ? std::optional<std::size_t>(c) : std::nullopt;
  }
};

// Each set's measures on its own dates, in plain numbers: made with recording paused, their
// inputs are the factories' numbers.
std::vector<std::vector<MeasureTerms>> measure_terms(const BookLayout& book,
                                                      std::span<const AggregatorFactories* const> factories) {
  const RecordingPause values_only;
  std::vector<std::vector<MeasureTerms>> terms(book.sets.size());
  for (std::size_t k = 0; k < book.sets.size(); ++k) {
    if (factories[k] == nullptr) continue;
    const std::vector<Date>& dates = book.sets[k].dates;
    for (const auto& factory : *factories[k]) {
      if (dates.empty()) throw InternalFault("XVA measures need at least one exposure date");
      terms[k].push_back(factory->create_aggregator(dates.front(), dates).aggregator->terms(dates));
    }
  }
  return terms;
}

// The run's sensitivities from the chunks' sums: the market's adjoints seeded into this
// worker's market (the same nodes as every other worker's) and swept once; then each set's
// measures made again above the market, their sums' derivatives in the measures' numbers
// seeded through one node, and swept to their inputs.
Swept sweep_sums(const Work& work, const MarkedPaths& paths, const LabelledInputs& inputs,
                 std::span<const double> total) {
  const ChunkSumsLayout& layout = work.run.sums;
  Swept swept;
  swept.own.resize(work.book.sets.size());
  paths.sweep_to_start_from(total.subspan(layout.size()));
  for (const auto& [label, input] : inputs) {
    if (input.has_node()) swept.market.emplace_back(label, v_part(input.adjoint()));
  }
  for (std::size_t k = 0; k < work.book.sets.size(); ++k) {
    if (work.factories[k] == nullptr) continue;
    const std::vector<Date>& dates = work.book.sets[k].dates;
    for (std::size_t j = 0; j < work.factories[k]->size(); ++j) {
      const MarkedPaths above;
      const AggregatorBundle bundle = (*work.factories[k])[j]->create_aggregator(dates.front(), dates);
      const MeasureTerms& terms = work.run.measures[k][j];
      const double scale_inv = terms.scale * terms.inv_n_paths;
      std::vector<double> first(dates.size(), 0.0);
      for (std::size_t i = 1; i < dates.size(); ++i) first[i] = total[layout.first_adjoint(k, j, i)] * scale_inv;
      RecordedGradient gradient;
      bundle.aggregator->add_adjoints(gradient, first, total[layout.unscaled(k, j)] * terms.inv_n_paths);
      const Dual seeded = gradient.record();
      if (seeded.has_node()) seeded.backward_to_mark();
      for (const auto& [label, param] : bundle.params) {
        if (param.has_node()) swept.own[k].emplace_back(label, v_part(param.adjoint()));
      }
      for (const auto& [label, quote] : bundle.market_quotes) {
        if (quote.has_node()) swept.market.emplace_back(label, v_part(quote.adjoint()));
      }
      above.rewind();
    }
  }
  return swept;
}

// Builds one market on this worker and runs on it the chunk `current` and those it takes
// next. A market is most of a chunk's set-up (thousands of nodes of path-independent
// terms, a megabyte of memory fresh from the heap), so a worker builds it once, not once
// per chunk. After each chunk the market's adjoints are handed over with the chunk's sums
// and go back to zero, as a fresh recording has them, so which chunks share a market
// changes no bit. A failure leaves the failing chunk in `current`.
void run_on_one_market(const Work& work, Dispatch& dispatch, std::size_t& current, PathScratch& scratch,
                       std::size_t& peak_nodes) {
  const FreshTape tape(work.run.sensitivities);
  work.setup.with_model(work.book.dates, [&](const MarketModel& model, const LabelledInputs& inputs) {
    const MarkedPaths paths;
    const std::size_t sums_size = work.run.sums.size();
    for (;;) {
      std::vector<double> sums = dispatch.sums.buffer(sums_size + (work.run.sensitivities ? Tape::mark() : 0));
      std::fill(sums.begin(), sums.end(), 0.0);
      ChunkPaths kept = value_chunk(work.run, model, paths, dispatch.chunks[current], scratch,
                                    std::span<double>(sums).first(sums_size), peak_nodes);
      if (work.run.keep_paths) dispatch.paths[current] = std::move(kept);
      if (work.run.sensitivities) paths.take_adjoints(std::span<double>(sums).subspan(sums_size));
      if (dispatch.sums.add(current, std::move(sums)) && work.run.sensitivities) {
        dispatch.swept = sweep_sums(work, paths, inputs, dispatch.sums.total());
      }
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
  PathScratchPtr scratch = make_path_scratch();
  std::size_t peak_nodes = 0;
  std::size_t current = first;
  try {
    run_on_one_market(work, dispatch, current, *scratch, peak_nodes);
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

// What the evaluation holds: each set's sums, per chunk in flight (a worker's, the total and
// those waiting their turn; counted as kChunksInFlight whatever the machine, so that a run is
// refused or not on any), and its kept paths.
constexpr std::uint64_t kChunksInFlight = 16;

void check_evaluation_size(const BookLayout& book, const ChunkSumsLayout& sums, std::uint64_t n_paths,
                           bool keep_paths) {
  std::uint64_t values = saturating_product(sums.size(), kChunksInFlight);
  std::uint64_t dates = 0;
  for (const BookSet& set : book.sets) dates = saturating_sum(dates, set.dates.size());
  if (keep_paths) values = saturating_sum(values, saturating_product(saturating_product(n_paths, dates), 2));
  if (values <= kMaxCubeValues) return;
  throw CvError::invalid_value("XVA exposures of " + std::to_string(book.sets.size()) + " netting sets over " +
                               std::to_string(dates) + " exposure dates in all" +
                               (keep_paths ? " and " + std::to_string(n_paths) + " paths kept" : std::string()) +
                               " exceed " + std::to_string(kMaxCubeValues) +
                               " values; run fewer netting sets at once or a coarser frequency");
}

// Each set's own inputs under its name, in the order of its measures, a label a set's measures
// give twice summed in its first place; then the market's inputs in label order, each summed
// over the simulation and every set's measures.
std::vector<std::pair<std::string, double>> sensitivity_rows(std::span<const std::string> names, const Swept& swept) {
  std::vector<std::pair<std::string, double>> rows;
  for (std::size_t k = 0; k < swept.own.size(); ++k) {
    const std::size_t first = rows.size();
    for (const auto& [label, value] : swept.own[k]) {
      const std::string row = names[k] + "." + label;
      const auto same = std::find_if(rows.begin() + static_cast<std::ptrdiff_t>(first), rows.end(),
                                     [&](const auto& entry) { return entry.first == row; });
      if (same == rows.end()) {
        rows.emplace_back(row, value);
      } else {
        same->second += value;
      }
    }
  }
  std::map<std::string, double> market;
  for (const auto& [label, value] : swept.market) market[label] += value;
  rows.insert(rows.end(), market.begin(), market.end());
  return rows;
}

ExposureResult results_of(const Work& work, Dispatch& dispatch, std::uint64_t n_paths) {
  const ChunkSumsLayout& layout = work.run.sums;
  const std::span<const double> total = dispatch.sums.total();
  const auto sum_at = [&](std::size_t at) { return at < total.size() ? total[at] : 0.0; };
  ExposureResult result;
  const double inv = n_paths == 0 ? 0.0 : 1.0 / static_cast<double>(n_paths);
  for (std::size_t k = 0; k < work.book.sets.size(); ++k) {
    const BookSet& set = work.book.sets[k];
    NpvCube cube{work.names[k], set.dates, {}};
    NpvCube::Profiles profiles;
    for (std::size_t i = 0; i < set.dates.size(); ++i) {
      profiles.epe.push_back(sum_at(layout.epe(k, i)) * inv);
      profiles.ene.push_back(sum_at(layout.ene(k, i)) * inv);
      profiles.ee.push_back(sum_at(layout.ee(k, i)) * inv);
    }
    cube.summed = std::move(profiles);
    if (work.run.keep_paths) {
      NumeraireTable numeraires;
      for (std::optional<ChunkPaths>& chunk : dispatch.paths) {
        if (!chunk) continue;
        for (auto& path : chunk->values[k]) cube.paths.push_back(std::move(path));
        for (auto& path : chunk->numeraires[k]) numeraires.push_back(std::move(path));
      }
      cube.numeraires = std::make_shared<const NumeraireTable>(std::move(numeraires));
    }
    result.cubes.push_back(std::move(cube));
    if (work.factories[k] == nullptr) continue;
    for (std::size_t j = 0; j < work.factories[k]->size(); ++j) {
      result.xva_values.push_back({work.names[k], (*work.factories[k])[j]->name(), sum_at(layout.value(k, j))});
    }
  }
  if (dispatch.swept) result.sensitivities = sensitivity_rows(work.names, *dispatch.swept);
  return result;
}

}  // namespace

ExposureResult evaluate_book(const BookLayout& book, std::span<const std::string> names,
                             std::span<const AggregatorFactories* const> factories, const XvaModelSetup& setup,
                             ExposureEvaluationOptions options) {
  if (names.size() != book.sets.size() || factories.size() != book.sets.size()) {
    throw InternalFault("XVA evaluation given " + std::to_string(names.size()) + " names and " +
                        std::to_string(factories.size()) + " measure lists for " + std::to_string(book.sets.size()) +
                        " netting sets");
  }
  const std::uint64_t n_paths = setup.n_paths();
  const std::vector<std::vector<MeasureTerms>> terms = measure_terms(book, factories);
  const ChunkSumsLayout sums(book, terms);
  check_evaluation_size(book, sums, n_paths, options.keep_paths);
  const FoldTable folds = fold_table(book, terms);
  const LinearPartials linear = options.sensitivities ? linear_partials(book, folds) : LinearPartials{};
  const MarginReads reads = margin_reads(book, options.sensitivities);
  const Work work{book, names, factories, setup,
                  {book, terms, folds, linear, reads, sums, options.sensitivities, options.keep_paths},
                  options.peak_tape_nodes};

  // One task per worker that can run: each takes chunks until none is left, building its
  // market only once it has one, so tasks beyond the workers a limit lets run end at once.
  Dispatch dispatch(path_chunks(n_paths));
  const std::size_t workers = std::min(dispatch.chunks.size(), xva_worker_limit());
  run_on_xva_workers(
      workers,
      [&] {
        if (const std::optional<std::size_t> first = dispatch.take()) run_worker(work, dispatch, *first);
      },
      [] {});
  for (const std::exception_ptr& error : dispatch.errors) {
    if (error) std::rethrow_exception(error);
  }
  if (options.sensitivities && !dispatch.chunks.empty() && !dispatch.swept) {
    throw InternalFault("XVA chunks' sums were not all added");
  }
  return results_of(work, dispatch, n_paths);
}

}  // namespace corvane
