/*
 * Works out which answers each run date must keep for the margined sets, and where each set's
 * figures sit. Places are numbered first, set by set, because the date loop meets the sets
 * interleaved and writes into their places. Each date is then swept twice over the same measured
 * entries: the first sweep marks the answers read, the second stores the slots those marks were
 * given. Sets without margin are skipped throughout and keep kNone.
 */
#include "xva/engine/margin_reads.hpp"

#include <string>

#include "utils/internal_fault.hpp"

namespace corvane {

MarginReads margin_reads(const BookLayout& book, bool forms) {
  MarginReads out;
  const std::size_t n_dates = book.per_date.size();
  out.place.assign(book.measured.size(), MarginReads::kNone);
  out.set_begin.assign(book.sets.size(), MarginReads::kNone);
  std::size_t places = 0;
  for (std::size_t k = 0; k < book.sets.size(); ++k) {
    if (book.sets[k].margin == nullptr) continue;
    // Sets of 3 and 2 dates with an unmargined one between them begin at 0, kNone and 3, and
    // `places` ends at 5.
    out.set_begin[k] = places;
    places += book.sets[k].dates.size();
  }
  out.entry_of.assign(places, MarginReads::kNone);
  out.remuneration_slot.assign(places, MarginReads::kNone);
  out.fx_slot.assign(places, MarginReads::kNone);
  out.begin.reserve(n_dates + 1);
  out.entries_begin.reserve(n_dates + 1);
  std::vector<std::uint8_t> read;  // per answer of the date: read, and its flags
  // This bit lies above the flag bits, so an answer read with no flags, such as that of a form
  // that does not float, still differs from an unread 0. It is masked out before the flags are
  // stored.
  constexpr std::uint8_t kRead = 128;
  for (std::size_t u = 0; u < n_dates; ++u) {
    const BookDate& date = book.per_date[u];
    out.begin.push_back(out.answers.size());
    out.entries_begin.push_back(out.entries.size());
    read.assign(date.answers, 0);
    const auto mark = [&](std::size_t answer, std::uint8_t flags) {
      if (answer >= read.size()) throw InternalFault("XVA margined set reads answer " + std::to_string(answer) +
                                                     " of " + std::to_string(read.size()));
      read[answer] |= static_cast<std::uint8_t>(kRead | flags);
    };
    for (std::size_t e = date.measured_begin; e < date.measured_end; ++e) {
      const SetOnDate& on = book.measured[e];
      const BookSet& set = book.sets[on.set];
      if (set.margin == nullptr) continue;
      out.place[e] = out.set_begin[on.set] + on.date;
      out.entry_of[out.place[e]] = out.entries.size();
      out.entries.push_back({e, on.set, set.forms_begin, set.forms_begin + on.forms});
      if (forms) {
        for (std::size_t f = set.forms_begin; f < set.forms_begin + on.forms; ++f) {
          mark(book.forms[f].answer, book.forms[f].any_floating ? MarginReads::kFloats : 0);
        }
      }
      if (on.date + 1 < set.dates.size()) {
        if (on.date >= set.remuneration_answers.size()) {
          throw InternalFault("XVA margined set without a remuneration answer on " + set.dates[on.date].to_string());
        }
        mark(set.remuneration_answers[on.date], MarginReads::kRemuneration);
      }
      if (set.fx_answer) mark(*set.fx_answer, MarginReads::kFx);
    }
    // Slots are given only after every set of the date has marked its answers, so sets reading the
    // same answer share one slot. If answers 5 and 2 are read with 10 already kept, 2 gets slot 10
    // and 5 gets slot 11.
    std::vector<std::size_t> slot_of(read.size(), MarginReads::kNone);
    for (std::size_t a = 0; a < read.size(); ++a) {
      if (read[a] == 0) continue;
      slot_of[a] = out.answers.size();
      out.answers.push_back(static_cast<std::uint32_t>(a));
      out.flags.push_back(static_cast<std::uint8_t>(read[a] & ~kRead));
    }
    for (std::size_t e = date.measured_begin; e < date.measured_end; ++e) {
      const SetOnDate& on = book.measured[e];
      const BookSet& set = book.sets[on.set];
      if (set.margin == nullptr) continue;
      const std::size_t place = out.place[e];
      if (on.date + 1 < set.dates.size()) out.remuneration_slot[place] = slot_of[set.remuneration_answers[on.date]];
      if (set.fx_answer) out.fx_slot[place] = slot_of[*set.fx_answer];
    }
  }
  out.begin.push_back(out.answers.size());
  out.entries_begin.push_back(out.entries.size());
  return out;
}

}  // namespace corvane
