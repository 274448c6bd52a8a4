#include "xva/engine/chunk_tables.hpp"

#include <algorithm>
#include <cstdint>

#include "utils/internal_fault.hpp"

namespace corvane {

namespace {

// The entries of BookLayout::measured in the order a path reads their sums and fold terms:
// those of the sets without margin as the path measures them, date by date; then the
// margined sets', set by set, as their accounts run at the path's end.
std::vector<std::size_t> reading_order(const BookLayout& book) {
  std::vector<std::size_t> order;
  order.reserve(book.measured.size());
  for (std::size_t e = 0; e < book.measured.size(); ++e) {
    if (book.sets[book.measured[e].set].margin == nullptr) order.push_back(e);
  }
  std::vector<std::size_t> set_begin(book.sets.size() + 1, 0);
  for (std::size_t k = 0; k < book.sets.size(); ++k) {
    set_begin[k + 1] = set_begin[k] + (book.sets[k].margin == nullptr ? 0 : book.sets[k].dates.size());
  }
  const std::size_t unmargined = order.size();
  order.resize(unmargined + set_begin.back(), SIZE_MAX);
  for (std::size_t e = 0; e < book.measured.size(); ++e) {
    const SetOnDate& on = book.measured[e];
    if (book.sets[on.set].margin != nullptr) order[unmargined + set_begin[on.set] + on.date] = e;
  }
  return order;
}

}  // namespace

ChunkSumsLayout::ChunkSumsLayout(const BookLayout& book, std::span<const std::vector<MeasureTerms>> measures) {
  if (measures.size() != book.sets.size()) throw InternalFault("XVA measures for another number of netting sets");
  set_begin_.reserve(book.sets.size());
  std::size_t n_dates = 0;
  for (const BookSet& set : book.sets) {
    set_begin_.push_back(n_dates);
    n_dates += set.dates.size();
  }
  entries_.assign(n_dates, SIZE_MAX);
  for (std::size_t e = 0; e < book.measured.size(); ++e) {
    const SetOnDate& on = book.measured[e];
    if (on.set >= book.sets.size() || on.date >= book.sets[on.set].dates.size()) {
      throw InternalFault("XVA netting set measured on a date of its own it does not have");
    }
    std::size_t& entry = entries_[set_begin_[on.set] + on.date];
    if (entry != SIZE_MAX) throw InternalFault("XVA netting set measured twice on one of its dates");
    entry = e;
  }
  if (std::find(entries_.begin(), entries_.end(), SIZE_MAX) != entries_.end()) {
    throw InternalFault("XVA netting set not measured on one of its dates");
  }
  entry_at_.assign(book.measured.size(), 0);
  for (const std::size_t e : reading_order(book)) {
    entry_at_[e] = size_;
    size_ += 3 + measures[book.measured[e].set].size();
  }
  measures_at_.reserve(book.sets.size());
  for (std::size_t k = 0; k < book.sets.size(); ++k) {
    measures_at_.push_back(size_);
    size_ += 2 * measures[k].size();
  }
}

FoldTable fold_table(const BookLayout& book, std::span<const std::vector<MeasureTerms>> measures) {
  if (measures.size() != book.sets.size()) throw InternalFault("XVA measures for another number of netting sets");
  FoldTable table;
  table.sets.resize(measures.size());
  for (std::size_t k = 0; k < measures.size(); ++k) {
    SetFold& fold = table.sets[k];
    fold.measures = measures[k].size();
    for (const MeasureTerms& terms : measures[k]) fold.positive_part.push_back(terms.positive_part ? 1 : 0);
  }
  table.at.assign(book.measured.size(), 0);
  std::size_t size = 0;
  for (const std::size_t e : reading_order(book)) {
    table.at[e] = size;
    size += 2 * table.sets[book.measured[e].set].measures + 2;
  }
  table.terms.assign(size, 0.0);
  for (std::size_t e = 0; e < book.measured.size(); ++e) {
    const SetOnDate& on = book.measured[e];
    const std::size_t i = on.date;
    if (i == 0) continue;
    const std::size_t m = table.sets[on.set].measures;
    double* at = table.terms.data() + table.at[e];
    for (std::size_t j = 0; j < m; ++j) {
      const MeasureTerms& terms = measures[on.set][j];
      if (i >= terms.first.size()) continue;
      at[2 * j] = terms.first[i];
      at[2 * j + 1] = terms.second[i];
      at[2 * m + (terms.positive_part ? 1 : 0)] += terms.first[i] * terms.second[i] * terms.scale * terms.inv_n_paths;
    }
  }
  return table;
}

namespace {

// The summed table of the sets without margin, or of the margined sets.
LinearPartials::Table summed_forms(const BookLayout& book, const FoldTable& folds, bool margined) {
  LinearPartials::Table out;
  out.begin.reserve(book.dates.size() + 1);
  std::vector<std::size_t> slot_of;  // per answer, its entry on the date + 1, or 0
  for (std::size_t u = 0; u < book.dates.size(); ++u) {
    const std::size_t begin = out.entries.size();
    out.begin.push_back(begin);
    const BookDate& date = book.per_date[u];
    if (slot_of.size() < date.answers) slot_of.resize(date.answers, 0);
    std::size_t forms = 0;
    for (std::size_t e = date.measured_begin; e < date.measured_end; ++e) {
      const SetOnDate& on = book.measured[e];
      const BookSet& set = book.sets[on.set];
      if ((set.margin != nullptr) != margined) continue;
      forms += on.forms;
      // Every form's answer has an entry, its weight 0 where nothing folds linearly, so that
      // a path weighs the positive parts' forms onto entries it has.
      const double w = on.date == 0 ? 0.0 : folds.linear(e, on.set);
      for (std::size_t f = set.forms_begin; f < set.forms_begin + on.forms; ++f) {
        const BookForm& form = book.forms[f];
        std::size_t& slot = slot_of[form.answer];
        if (slot == 0) {
          out.entries.push_back({.answer = form.answer});
          slot = out.entries.size() - begin;
        }
        BookForm& entry = out.entries[begin + slot - 1];
        entry.any_floating = entry.any_floating || form.any_floating;
        entry.floating += w * form.floating;
        entry.fixed += w * form.fixed;
      }
    }
    for (std::size_t e = begin; e < out.entries.size(); ++e) slot_of[out.entries[e].answer] = 0;
    // Summed entries serve a date whose sets share their answers: each entry costs a path
    // about what a form does, and the forms of the sets whose positive part counts, about
    // half of them, are read besides.
    const bool summed = 2 * (out.entries.size() - begin) < forms;
    if (!summed) out.entries.resize(begin);
    out.summed.push_back(summed ? 1 : 0);
  }
  out.begin.push_back(out.entries.size());
  return out;
}

}  // namespace

LinearPartials linear_partials(const BookLayout& book, const FoldTable& folds) {
  return {summed_forms(book, folds, false), summed_forms(book, folds, true)};
}

}  // namespace corvane
