// value_chunk: one range of an XVA run's paths valued on a worker's market. Each path is
// generated date by date, and on each date every netting set measured then gets its value,
// its claims' forms summed while the date's answers are in cache; the set's exposure over
// the path's numeraire joins its profiles and folds into its measures at once, in plain
// numbers, with the measures' derivatives in the exposure alongside. A margined set keeps
// its values until the path ends, when its account runs (MarginPath), and the path keeps
// what the margined sets read (MarginReads). The derivatives of a path's total of all
// measures reach the market as one node per date on the date's answers (and one more on a
// date margined sets are measured on, recorded at the path's end), and one sweep per path
// carries them to the market's nodes below the mark: a book of many netting sets, margined
// or not, records and sweeps what one set holding all their claims would, and its sets' own
// work is a few products per set and date.
//
// What a chunk adds up per netting set (its profiles' sums, its measures' values and their
// derivatives in the measures' own numbers) is laid out in one list of numbers
// (ChunkSumsLayout, with the run's other tables in chunk_tables.hpp), which the run adds up
// over the chunks in chunk order.
//
//   ChunkSumsLayout sums(book, measures);
//   std::vector<double> out(sums.size());
//   ChunkPaths paths = value_chunk(run, market, {0, 42}, scratch, out, peak_nodes);
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "ad/dual.hpp"
#include "models/market_model.hpp"
#include "xva/engine/book_layout.hpp"
#include "xva/engine/chunk_tables.hpp"
#include "xva/engine/margin_reads.hpp"

namespace corvane {

class MarkedPaths;


// What every chunk of a run reads.
struct ChunkRun {
  const BookLayout& book;
  std::span<const std::vector<MeasureTerms>> measures;  // per netting set, on its dates
  const FoldTable& folds;
  const LinearPartials& linear;
  const MarginReads& margin_reads;  // with the forms' answers when with sensitivities
  const ChunkSumsLayout& sums;
  bool sensitivities;
  // Keep each set's values and numeraires per path (for a caller who reads the paths).
  bool keep_paths;
};

// A chunk's paths, when kept: per netting set, per path of the chunk, its values (before
// margin) and the path's numeraires on its dates.
struct ChunkPaths {
  std::vector<std::vector<std::vector<double>>> values;
  std::vector<std::vector<std::vector<double>>> numeraires;
};

// What a worker's paths write and read back, kept from path to path and chunk to chunk.
struct PathScratch;
struct PathScratchDeleter {
  void operator()(PathScratch* scratch) const;
};
using PathScratchPtr = std::unique_ptr<PathScratch, PathScratchDeleter>;
PathScratchPtr make_path_scratch();

// The paths [range.first, range.second) on `model`, whose nodes before the mark of `paths`
// have zero adjoints; adds the chunk's sums into `sums` (zeros on entry, ChunkSumsLayout's
// size) and, with sensitivities, leaves the paths' adjoints on the market's nodes. An
// InternalFault when the model answers other dates or another layout than the book reads;
// InvalidValue "XVA numeraire on {date} must be finite and positive, got {N}" for a
// numeraire the model's rates drove beyond double precision; a margin account's missing or
// bad answer as VariationMarginSimulation says it.
ChunkPaths value_chunk(const ChunkRun& run, const MarketModel& model, const MarkedPaths& paths,
                       std::pair<std::uint64_t, std::uint64_t> range, PathScratch& scratch, std::span<double> sums,
                       std::size_t& peak_nodes);

}  // namespace corvane
