// MarginReads: what a path keeps of its dates for the netting sets margined by their CSA.
// A margined set's exposure on a date depends on its values on every date before, through
// its account, so the derivatives of its measures in its values are known only once its
// account has run at the end of the path. A path therefore keeps, per date, the answers
// those sets read (their forms' answers, the collateral's remuneration and FX answers) as
// plain numbers with their tape nodes, each once however many sets read it, and at its end
// puts every margined set's derivatives on a date into one node on the kept answers: a
// margined set costs a path a few plain products per form and date, as a set without margin
// does, and no node of its own.
//
//   const MarginReads reads = margin_reads(book, /*forms=*/sensitivities);
//   for (std::size_t s = reads.begin[u]; s < reads.begin[u + 1]; ++s) keep(answers[reads.answers[s]]);
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "xva/engine/book_layout.hpp"

namespace corvane {

struct MarginReads {
  static constexpr std::size_t kNone = SIZE_MAX;
  // Per run date, its slots among a path's kept answers, then the end: the answers read on
  // it, ascending.
  std::vector<std::size_t> begin;
  std::vector<std::uint32_t> answers;  // per slot, its place among its date's answers
  // Per run date, its margined sets' entries of BookLayout::measured, then the end.
  std::vector<std::size_t> entries_begin;
  std::vector<std::size_t> entries;
  // Per entry of BookLayout::measured, the slots of its set's remuneration answer (none on
  // its last date) and collateral FX answer (none in the base currency); kNone elsewhere.
  std::vector<std::size_t> remuneration_slot;
  std::vector<std::size_t> fx_slot;
};

// With `forms` the answers of the margined sets' forms alive are kept too (for their
// derivatives); without, only those their accounts read.
MarginReads margin_reads(const BookLayout& book, bool forms);

}  // namespace corvane
