// The tables every path of an XVA run reads, laid out once before any path: where a chunk
// adds up each netting set's sums (ChunkSumsLayout), the numbers each set's measures fold a
// discounted exposure with on each of its dates (FoldTable), and the share of the
// derivatives that is the same on every path, summed per answer (LinearPartials). Each is
// laid out in the order a path reads it: the sets without margin date by date as the path
// measures them, then the margined sets set by set, as their accounts run at the path's end.
//
//   const ChunkSumsLayout sums(book, measures);
//   const FoldTable folds = fold_table(book, measures);
//   const LinearPartials linear = linear_partials(book, folds);
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "xva/engine/book_layout.hpp"
#include "xva/engine/pfe_aggregator.hpp"

namespace corvane {

// Where a chunk's sums of each netting set sit in its list: per set measured on a run date
// (an entry of BookLayout::measured), its profile sums EPE, ENE and EE and, per measure, the
// sum of D_i second_i over the paths where it counts (for the derivatives in first_i), side
// by side and in the order a path measures them, so that a path's work on a date walks the
// list forward whatever the number of sets; then per set and measure its value and the sum
// of its paths' sums before scale and 1/N (for the derivative in the scale).
class ChunkSumsLayout {
 public:
  ChunkSumsLayout(const BookLayout& book, std::span<const std::vector<MeasureTerms>> measures);

  std::size_t size() const { return size_; }
  // The entry measuring set `set` on its date `date`.
  std::size_t entry(std::size_t set, std::size_t date) const { return entries_[set_begin_[set] + date]; }
  std::size_t on_entry(std::size_t e) const { return entry_at_[e]; }
  std::size_t on_date(std::size_t set, std::size_t date) const { return on_entry(entry(set, date)); }
  std::size_t epe(std::size_t set, std::size_t date) const { return on_date(set, date); }
  std::size_t ene(std::size_t set, std::size_t date) const { return on_date(set, date) + 1; }
  std::size_t ee(std::size_t set, std::size_t date) const { return on_date(set, date) + 2; }
  std::size_t first_adjoint(std::size_t set, std::size_t measure, std::size_t date) const {
    return on_date(set, date) + 3 + measure;
  }
  std::size_t value(std::size_t set, std::size_t measure) const { return measures_at_[set] + 2 * measure; }
  std::size_t unscaled(std::size_t set, std::size_t measure) const { return measures_at_[set] + 2 * measure + 1; }

 private:
  std::vector<std::size_t> entry_at_;  // per entry
  std::vector<std::size_t> set_begin_;  // per set, its dates' first place in entries_
  std::vector<std::size_t> entries_;  // per set and date, its entry
  std::vector<std::size_t> measures_at_;  // per set
  std::size_t size_ = 0;
};

// A set's measures as every path folds them: per measure whether it counts the positive part
// alone.
struct SetFold {
  std::size_t measures = 0;
  std::vector<std::uint8_t> positive_part;  // per measure, 0 or 1 (a byte each, read on every fold)
};

// The measures of each set on each of its dates, per entry of BookLayout::measured (in the
// order a path measures them): each measure's first and second numbers (MeasureTerms), then
// the derivative in the set's discounted exposure of the measures linear in it (FVA), the
// same on every path, and that of those of its positive part (CVA), which counts where the
// exposure is not below zero; side by side, so that a path's work on a date reads forward.
// A set's first date (the evaluation date) folds nothing: its numbers are zeros.
struct FoldTable {
  std::vector<SetFold> sets;
  std::vector<std::size_t> at;  // per entry, its first number in `terms`
  std::vector<double> terms;
  const double* terms_of(std::size_t entry) const { return terms.data() + at[entry]; }
  double linear(std::size_t entry, std::size_t set) const { return terms_of(entry)[2 * sets[set].measures]; }
  double positive(std::size_t entry, std::size_t set) const { return terms_of(entry)[2 * sets[set].measures + 1]; }
};
FoldTable fold_table(const BookLayout& book, std::span<const std::vector<MeasureTerms>> measures);

// Per run date, the linear weights' share of the derivatives in each answer, summed over the
// forms of the sets alive on it: the part of every path's derivatives that depends on the
// path only through the answers' values and the numeraire (one entry per answer, as a form
// of the summed set; its numbers still to be divided by the numeraire). Where the sets share
// their answers (a book of a netting set per trade) a path then reads an entry per answer and
// the forms of the sets whose positive part counts, instead of every form; where they hardly
// do (one set holding the book), a date has no entries and a path weighs each set's forms by
// its whole weight. The margined sets have a table of their own, read at the path's end with
// their accounts': a margined set's linear weight is that of its exposure, and its forms are
// weighed by the rest of its value's derivative, which is nothing where its account is idle
// and its exposure below zero.
struct LinearPartials {
  struct Table {
    std::vector<std::size_t> begin;  // per run date, then the end
    std::vector<BookForm> entries;
    std::vector<std::uint8_t> summed;  // per run date, 0 or 1: whether its entries serve
  };
  Table unmargined;
  Table margined;
};
LinearPartials linear_partials(const BookLayout& book, const FoldTable& folds);

}  // namespace corvane
