#include "xva/engine/claim_tables.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "utils/cv_error.hpp"
#include "utils/internal_fault.hpp"
#include "utils/spare_storage.hpp"
#include "xva/engine/spin_wait.hpp"

namespace corvane {

namespace {

// The storage of a run's largest claim tables, handed on to the next run: the tables are
// laid out afresh each time, but into pages already mapped. A book of 5,000 claims lays out
// a megabyte of them, and fresh from an allocator that had handed its free pages back to
// the system they took four times as long in page faults as in laying out, on the worker
// all others wait for.
struct ClaimTableStorage {
  std::vector<ClaimEntry> entries;
  std::vector<ValuedClaim> valued;
  std::vector<std::vector<AliveClaim>> alive;
  std::vector<DateForms> date_forms;

  void swap_with(ClaimTables& tables) {
    entries.swap(tables.entries);
    valued.swap(tables.valued);
    alive.swap(tables.alive);
    date_forms.swap(tables.date_forms);
  }

  // Empties every table, keeping its storage.
  void clear() {
    entries.clear();
    valued.clear();
    for (std::vector<AliveClaim>& list : alive) list.clear();
    for (DateForms& date : date_forms) {
      date.forms.clear();
      date.others.clear();
      date.full_answers = 0;
      date.usable = true;
    }
  }

  std::size_t bytes() const {
    std::size_t total = entries.capacity() * sizeof(ClaimEntry) + valued.capacity() * sizeof(ValuedClaim) +
                        alive.capacity() * sizeof(alive[0]) + date_forms.capacity() * sizeof(DateForms);
    for (const std::vector<AliveClaim>& list : alive) total += list.capacity() * sizeof(AliveClaim);
    for (const DateForms& date : date_forms) {
      total += date.forms.capacity() * sizeof(AnswerForm) + date.others.capacity() * sizeof(AliveClaim);
    }
    return total;
  }
};

// A form's slot on the date being laid out, valid when stamped with the netting set at hand.
struct FormSlot {
  std::uint64_t stamp = 0;
  std::size_t form = 0;
};

}  // namespace

// Scratch of one thread laying out dates, indexed by a request's rank. seen: the last date
// (plus one) on which the request was found due; place_of: its place on the date being
// laid out; slots: its form on that date, when stamped with the netting set at hand.
struct ClaimTableLayout::Scratch {
  explicit Scratch(std::size_t n_used) : seen(n_used, 0), place_of(n_used, 0), slots(n_used) {}
  std::vector<std::size_t> seen;
  std::vector<std::size_t> place_of;
  std::vector<FormSlot> slots;
  std::vector<std::size_t> due;
  std::uint64_t stamp = 0;
};

ClaimTableLayout::ClaimTableLayout(std::span<const Date> dates,
                                   const std::map<std::string, const std::vector<ContingentClaim>*>& claims,
                                   std::span<const VariationMarginSimulation* const> margins,
                                   std::optional<std::size_t> numeraire_request)
    : dates_(dates), claims_(claims), margins_(margins), numeraire_request_(numeraire_request) {
  SharedSpareStorage<ClaimTableStorage>::take().swap_with(tables_);
}

// Lends the run the storage the last run left, and keeps the run's own for the next (up to
// kMaxSpareBytes; a larger one goes back to the allocator).
ClaimTableLayout::~ClaimTableLayout() {
  ClaimTableStorage storage;
  storage.swap_with(tables_);
  const std::uint64_t bytes = storage.bytes();
  storage.clear();
  SharedSpareStorage<ClaimTableStorage>::give_back(std::move(storage), bytes);
}

void ClaimTableLayout::lay_out_run_if_first() {
  if (!taken_.exchange(true, std::memory_order_acq_rel)) lay_out_run();
}

bool ClaimTableLayout::wait_for_tables() {
  spin_until([&] { return state_.load(std::memory_order_acquire) != kLayingOutClaims; });
  if (state_.load(std::memory_order_acquire) == kLayingOutDates) lay_out_free_dates();
  spin_until([&] { return state_.load(std::memory_order_acquire) >= kClaimsLaidOut; });
  return state_.load(std::memory_order_acquire) == kClaimsLaidOut;
}

void ClaimTableLayout::lay_out_alone() {
  lay_out_run();
  if (state_.load(std::memory_order_acquire) == kLayingOutDates) lay_out_free_dates();
}

std::size_t ClaimTableLayout::request_rank(std::size_t request) const {
  return static_cast<std::size_t>(std::ranges::lower_bound(used_requests_, request) - used_requests_.begin());
}

// The run-wide part of the claim tables, then the dates are open to every worker. A
// failure is the run's.
void ClaimTableLayout::lay_out_run() {
  try {
    lay_out_claims();
  } catch (...) {
    failure_ = std::current_exception();
    state_.store(kLayoutFailed, std::memory_order_release);
    return;
  }
  if (laid_out_dates_.empty()) {
    finish_layout();
  } else {
    state_.store(kLayingOutDates, std::memory_order_release);
  }
}

// One entry per claim and the requests read, each with its rank; the per-date tables sized
// for lay_out_date.
void ClaimTableLayout::lay_out_claims() {
  std::size_t n_claims = 0;
  for (const auto& [name, list] : claims_) n_claims += list != nullptr ? list->size() : 0;
  tables_.entries.reserve(n_claims);
  tables_.valued.reserve(n_claims);
  std::size_t k = 0;
  for (const auto& [name, list] : claims_) {
    if (list != nullptr) {
      for (const ContingentClaim& claim : *list) {
        const auto* scripted = claim.evaluation_strategy().get_if<ClaimEvaluationStrategy::Scripted>();
        const std::size_t answers = 1 + (scripted != nullptr ? scripted->payment.script->requests().size() : 0);
        const std::optional<std::size_t> offset = claim.request_offset();
        if (offset && *offset > SIZE_MAX - answers) throw InternalFault("XVA claim request offset out of range");
        tables_.entries.push_back({&claim, claim.payment_date(), answers, offset});
        const std::optional<ContingentClaim::LinearForm> form = claim.linear_form();
        tables_.valued.push_back(
            {form.value_or(ContingentClaim::LinearForm{}), static_cast<std::uint32_t>(k), form.has_value()});
      }
    }
    ++k;
  }
  if (tables_.entries.size() >= AliveClaim::kNoOffset) {
    throw CvError::invalid_value("XVA run of " + std::to_string(tables_.entries.size()) + " claims exceeds " +
                                 std::to_string(AliveClaim::kNoOffset - 1));
  }
  // The tables of each date are indexed by a request's rank among those read, which
  // orders them as the requests themselves do.
  std::vector<std::size_t>& used = used_requests_;
  for (const ClaimEntry& entry : tables_.entries) {
    if (!entry.request_offset) continue;
    for (std::size_t r = *entry.request_offset; r < *entry.request_offset + entry.answers; ++r) used.push_back(r);
  }
  for (const VariationMarginSimulation* margin : margins_) {
    if (margin == nullptr) continue;
    if (margin->fx_request) used.push_back(*margin->fx_request);
    used.insert(used.end(), margin->remuneration_requests.begin(), margin->remuneration_requests.end());
  }
  if (numeraire_request_) used.push_back(*numeraire_request_);
  std::ranges::sort(used);
  used.erase(std::unique(used.begin(), used.end()), used.end());
  // A claim's answers are consecutive requests, all used, so their ranks are consecutive too.
  for (ClaimEntry& entry : tables_.entries) {
    if (entry.request_offset) entry.first_rank = request_rank(*entry.request_offset);
  }
  const std::size_t n_dates = dates_.size();
  share_date_tables();
  tables_.alive.resize(n_dates);
  tables_.date_forms.resize(n_dates);
  date_errors_.resize(n_dates);
  tables_.compact.count.assign(n_dates, 0);
  tables_.compact.margins.assign(margins_.size(), {});
  for (std::size_t m = 0; m < margins_.size(); ++m) {
    const VariationMarginSimulation* margin = margins_[m];
    if (margin == nullptr) continue;
    if (margin->fx_request) tables_.compact.margins[m].fx.assign(n_dates, 0);
    tables_.compact.margins[m].remuneration.assign(std::min(n_dates, margin->remuneration_requests.size()), 0);
  }
  tables_.compact.numeraire.assign(numeraire_request_ ? n_dates : 0, 0);
}

// Which dates share their tables. A claim is alive before its payment date, so over
// ascending dates the alive claims only ever drop out, and two neighbouring dates with as
// many alive claims have the same ones: the later one reads the earlier one's tables, the
// same numbers. A book paying quarterly or yearly then lays out a third of its monthly
// dates or fewer. A margin account asks for a remuneration factor of its own on each date,
// so with one each date keeps its own tables.
void ClaimTableLayout::share_date_tables() {
  const std::size_t n_dates = dates_.size();
  tables_.tables_of.resize(n_dates);
  laid_out_dates_.clear();
  const bool ascending = std::ranges::is_sorted(dates_);
  const bool shareable =
      ascending && std::ranges::all_of(margins_, [](const VariationMarginSimulation* m) { return m == nullptr; });
  // alive_until[k]: the claims alive on the first k dates and on no later one.
  std::vector<std::size_t> alive_until(n_dates + 1, 0);
  if (shareable) {
    for (const ClaimEntry& entry : tables_.entries) {
      const auto dates_before = std::ranges::lower_bound(dates_, entry.payment_date) - dates_.begin();
      ++alive_until[static_cast<std::size_t>(dates_before)];
    }
  }
  std::size_t alive = tables_.entries.size();
  std::size_t last_alive = 0;
  for (std::size_t i = 0; i < n_dates; ++i) {
    alive -= alive_until[i];  // those paid on or before date i
    if (shareable && i > 0 && alive == last_alive) {
      tables_.tables_of[i] = tables_.tables_of[i - 1];
    } else {
      tables_.tables_of[i] = i;
      laid_out_dates_.push_back(i);
    }
    last_alive = alive;
  }
}

// Lays out dates not yet taken until none is left; a date's failure is kept as its own.
void ClaimTableLayout::lay_out_free_dates() {
  std::optional<Scratch> scratch;
  for (;;) {
    const std::size_t next = next_date_.fetch_add(1, std::memory_order_relaxed);
    if (next >= laid_out_dates_.size()) return;
    const std::size_t i = laid_out_dates_[next];
    try {
      if (!scratch) scratch.emplace(used_requests_.size());
      lay_out_date(i, *scratch);
    } catch (...) {
      date_errors_[i] = std::current_exception();
    }
    if (dates_laid_out_.fetch_add(1, std::memory_order_acq_rel) + 1 == laid_out_dates_.size()) finish_layout();
  }
}

// Called once every date is laid out: the tables are ready, or the first failing date's
// error is the run's.
void ClaimTableLayout::finish_layout() {
  for (const std::exception_ptr& error : date_errors_) {
    if (error) {
      failure_ = error;
      state_.store(kLayoutFailed, std::memory_order_release);
      return;
    }
  }
  state_.store(kClaimsLaidOut, std::memory_order_release);
}

// Date i's tables: the claims alive on it (before their payment date, in claim order), the
// places of its due answers and its forms. The requests due are those of the alive
// claims, each claim's own request and its script's after it, those of the margin
// accounts and the numeraire's; a place is the count of due requests before it. Many
// claims share a request, so a date sorts only its distinct due requests.
void ClaimTableLayout::lay_out_date(std::size_t i, Scratch& scratch) {
  const Date date = dates_[i];
  std::vector<AliveClaim>& alive = tables_.alive[i];
  for (std::size_t e = 0; e < tables_.entries.size(); ++e) {
    if (tables_.entries[e].payment_date > date) alive.push_back({static_cast<std::uint32_t>(e), AliveClaim::kNoOffset});
  }
  std::vector<std::size_t>& due = scratch.due;
  due.clear();
  const auto mark = [&](std::size_t q) {
    if (scratch.seen[q] == i + 1) return;
    scratch.seen[q] = i + 1;
    due.push_back(q);
  };
  for (const AliveClaim& a : alive) {
    const ClaimEntry& entry = tables_.entries[a.entry];
    if (!entry.request_offset) continue;
    for (std::size_t q = entry.first_rank; q < entry.first_rank + entry.answers; ++q) mark(q);
  }
  for (const VariationMarginSimulation* margin : margins_) {
    if (margin == nullptr) continue;
    if (margin->fx_request) mark(request_rank(*margin->fx_request));
    if (i < margin->remuneration_requests.size()) mark(request_rank(margin->remuneration_requests[i]));
  }
  if (numeraire_request_) mark(request_rank(*numeraire_request_));
  if (due.size() >= AliveClaim::kNoOffset) {
    throw CvError::invalid_value("XVA run with more than " + std::to_string(AliveClaim::kNoOffset - 1) +
                                 " answers on one date");
  }
  std::ranges::sort(due);
  for (std::size_t p = 0; p < due.size(); ++p) scratch.place_of[due[p]] = p;
  tables_.compact.count[i] = due.size();
  for (AliveClaim& a : alive) {
    const ClaimEntry& entry = tables_.entries[a.entry];
    if (entry.request_offset) a.compact_offset = static_cast<std::uint32_t>(scratch.place_of[entry.first_rank]);
  }
  lay_out_date_forms(i, scratch);
  for (std::size_t k = 0; k < margins_.size(); ++k) {
    const VariationMarginSimulation* margin = margins_[k];
    if (margin == nullptr) continue;
    MarginAnswerPositions& at = tables_.compact.margins[k];
    if (margin->fx_request) at.fx[i] = scratch.place_of[request_rank(*margin->fx_request)];
    if (i < margin->remuneration_requests.size()) {
      at.remuneration[i] = scratch.place_of[request_rank(margin->remuneration_requests[i])];
    }
  }
  if (numeraire_request_) tables_.compact.numeraire[i] = scratch.place_of[request_rank(*numeraire_request_)];
}

// Date i's forms from its alive claims (their compact offsets set): the linear claims of a
// netting set on one request summed in claim order, the forms of a set in request order.
void ClaimTableLayout::lay_out_date_forms(std::size_t i, Scratch& scratch) {
  DateForms& date = tables_.date_forms[i];
  std::size_t set_begin = 0;
  std::uint32_t current_set = UINT32_MAX;
  const auto close_set = [&] {
    std::sort(date.forms.begin() + static_cast<std::ptrdiff_t>(set_begin), date.forms.end(),
              [](const AnswerForm& a, const AnswerForm& b) { return a.request_offset < b.request_offset; });
    set_begin = date.forms.size();
  };
  for (const AliveClaim& a : tables_.alive[i]) {
    const ValuedClaim& valued = tables_.valued[a.entry];
    const ClaimEntry& entry = tables_.entries[a.entry];
    if (!valued.linear || !entry.request_offset) {
      date.others.push_back(a);
      continue;
    }
    if (valued.netting_set != current_set) {
      close_set();
      current_set = valued.netting_set;
      ++scratch.stamp;
    }
    FormSlot& slot = scratch.slots[entry.first_rank];
    if (slot.stamp != scratch.stamp) {
      slot = {scratch.stamp, date.forms.size()};
      date.forms.push_back({valued.netting_set, a.compact_offset, *entry.request_offset});
      date.full_answers = std::max(date.full_answers, *entry.request_offset + 1);
    }
    AnswerForm& form = date.forms[slot.form];
    const ContingentClaim::LinearForm& linear = valued.form;
    if (linear.floating) {
      form.any_floating = true;
      form.floating += linear.year_fraction * linear.signed_notional;
      form.fixed += linear.amount * linear.year_fraction * linear.signed_notional;
    } else {
      form.fixed += linear.amount * linear.signed_notional;
    }
  }
  close_set();
  for (const AnswerForm& form : date.forms) {
    date.usable = date.usable && std::isfinite(form.floating) && std::isfinite(form.fixed);
  }
}

}  // namespace corvane
