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
// What a path keeps per margined set and date (its value, then its value's derivative) sits
// set by set, in the order its account runs at the path's end: its place among the margined
// entries.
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
  // What a kept answer must hold, for the accounts that read it, and whether a margined
  // set's claims float on it.
  static constexpr std::uint8_t kRemuneration = 1;  // a discount factor, finite and above zero
  static constexpr std::uint8_t kFx = 2;            // an FX rate, finite and above zero
  static constexpr std::uint8_t kFloats = 4;        // its forward is read
  static constexpr std::uint8_t kChecks = kRemuneration | kFx;

  // Per run date, its slots among a path's kept answers, then the end: the answers read on
  // it, ascending, and their flags.
  std::vector<std::size_t> begin;
  std::vector<std::uint32_t> answers;
  std::vector<std::uint8_t> flags;
  // A margined set measured on a run date: its entry of BookLayout::measured, the set, its
  // forms alive (BookLayout::forms).
  struct Entry {
    std::size_t measured;
    std::uint32_t set;
    std::size_t forms_begin;
    std::size_t forms_end;
  };
  // Per run date, its margined sets' entries, then the end: the run's margined entries date by
  // date, in the order of BookLayout::measured.
  std::vector<std::size_t> entries_begin;
  std::vector<Entry> entries;
  // Per entry of BookLayout::measured, its place among the margined sets' entries, set by set
  // and date by date; kNone for a set without margin. Per set, its first place.
  std::vector<std::size_t> place;
  std::vector<std::size_t> set_begin;
  // Per place, its entry in `entries`, and the slots of its set's remuneration answer (none on
  // its last date) and collateral FX answer (none in the base currency).
  std::vector<std::size_t> entry_of;
  std::vector<std::size_t> remuneration_slot;
  std::vector<std::size_t> fx_slot;
};

// With `forms` the answers of the margined sets' forms alive are kept too (for their
// derivatives); without, only those their accounts read. InternalFault when a margined set's
// date before its last has no remuneration answer.
MarginReads margin_reads(const BookLayout& book, bool forms);

}  // namespace corvane
