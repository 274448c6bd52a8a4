#include "xva/engine/margin_reads.hpp"

namespace corvane {

MarginReads margin_reads(const BookLayout& book, bool forms) {
  MarginReads out;
  const std::size_t n_dates = book.per_date.size();
  out.begin.reserve(n_dates + 1);
  out.entries_begin.reserve(n_dates + 1);
  out.remuneration_slot.assign(book.measured.size(), MarginReads::kNone);
  out.fx_slot.assign(book.measured.size(), MarginReads::kNone);
  std::vector<std::size_t> slot_of;  // per answer of the date, its slot, or kNone
  for (std::size_t u = 0; u < n_dates; ++u) {
    const BookDate& date = book.per_date[u];
    out.begin.push_back(out.answers.size());
    out.entries_begin.push_back(out.entries.size());
    slot_of.assign(date.answers, MarginReads::kNone);
    const auto read = [&](std::size_t answer) {
      if (answer < slot_of.size()) slot_of[answer] = 0;
    };
    for (std::size_t e = date.measured_begin; e < date.measured_end; ++e) {
      const SetOnDate& on = book.measured[e];
      const BookSet& set = book.sets[on.set];
      if (set.margin == nullptr) continue;
      out.entries.push_back(e);
      if (forms) {
        for (std::size_t f = set.forms_begin; f < set.forms_begin + on.forms; ++f) read(book.forms[f].answer);
      }
      if (on.date < set.remuneration_answers.size()) read(set.remuneration_answers[on.date]);
      if (set.fx_answer) read(*set.fx_answer);
    }
    for (std::size_t a = 0; a < slot_of.size(); ++a) {
      if (slot_of[a] == MarginReads::kNone) continue;
      slot_of[a] = out.answers.size();
      out.answers.push_back(static_cast<std::uint32_t>(a));
    }
    for (std::size_t m = out.entries_begin[u]; m < out.entries.size(); ++m) {
      const std::size_t e = out.entries[m];
      const SetOnDate& on = book.measured[e];
      const BookSet& set = book.sets[on.set];
      if (on.date < set.remuneration_answers.size() && set.remuneration_answers[on.date] < slot_of.size()) {
        out.remuneration_slot[e] = slot_of[set.remuneration_answers[on.date]];
      }
      if (set.fx_answer && *set.fx_answer < slot_of.size()) out.fx_slot[e] = slot_of[*set.fx_answer];
    }
  }
  out.begin.push_back(out.answers.size());
  out.entries_begin.push_back(out.entries.size());
  return out;
}

}  // namespace corvane
