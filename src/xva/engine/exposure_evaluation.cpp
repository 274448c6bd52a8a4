#include "xva/engine/exposure_evaluation.hpp"

#include <tbb/global_control.h>
#include <tbb/info.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <exception>
#include <functional>
#include <latch>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "ad/tape.hpp"
#include "ad/tape_scopes.hpp"
#include "utils/cv_error.hpp"
#include "utils/internal_fault.hpp"
#include "utils/spare_storage.hpp"
#include "xva/engine/exposure_sum.hpp"

namespace corvane {

namespace {

// One arena for the process, with no slot kept for the thread that enqueues: its workers
// run every chunk and the caller only waits. oneTBB counts the caller in its default limit
// and so starts one worker fewer than there are cores; the limit is raised by that one
// thread, or a run would use seven cores of eight. A lower limit a program sets itself
// still wins, as the smallest of the active limits applies.
struct XvaPool {
  tbb::global_control workers_for_every_core{tbb::global_control::max_allowed_parallelism,
                                             static_cast<std::size_t>(tbb::info::default_concurrency()) + 1};
  tbb::task_arena arena{tbb::task_arena::automatic, 0};
};

tbb::task_arena& xva_arena() {
  static XvaPool* const pool = new XvaPool;
  return pool->arena;
}

// Counts the evaluations that have handed their tasks to the arena, for the workers kept
// awake by wake_xva_workers.
std::atomic<std::uint64_t> dispatches{0};
constexpr std::chrono::milliseconds kWakeHold{20};
// The last wake: the evaluation count it saw and when it was, in steady-clock ticks.
struct LastWake {
  std::atomic<std::uint64_t> evaluation{UINT64_MAX};
  std::atomic<std::chrono::steady_clock::rep> at{0};
};
LastWake last_wake;
// How long the caller waits awake for the workers' last ranges (wait_for_workers).
constexpr std::chrono::milliseconds kCallerAwake{2};

// A claim of the run with what laying out its answers needs looked up once.
struct ClaimEntry {
  const ContingentClaim* claim;
  Date payment_date;
  // Its answers in a due list: its own and its script's.
  std::size_t answers;
  std::optional<std::size_t> request_offset;
  // The rank of its first request among those the run reads.
  std::size_t first_rank = 0;
};

// What valuing a claim on every date of every path reads, apart from the rest: a book's
// claims are read once per date, and at 40 bytes each a worker keeps them in its own cache.
struct ValuedClaim {
  ContingentClaim::LinearForm form;
  std::uint32_t netting_set;
  bool linear;  // otherwise valued on the tape
};

// One claim alive on a date, in 8 bytes: the per-date lists hold a book's claims times its
// dates, and every path of every worker reads them all.
struct AliveClaim {
  static constexpr std::uint32_t kNoOffset = UINT32_MAX;
  std::uint32_t entry;
  // Where its answers start in a list of only the date's due answers; kNoOffset when the
  // claim was never indexed, which its evaluation reports.
  std::uint32_t compact_offset;
};

// The linear claims of one netting set that read one answer on one date, summed once for
// the run: every path then values them with one product instead of one per claim (a book
// of swaps puts hundreds of claims on each of a few dozen answers).
struct AnswerForm {
  std::uint32_t netting_set;
  std::uint32_t compact_offset;  // the answer's place among the date's due answers
  std::size_t request_offset;  // its place when every request has its slot
  double floating = 0.0;  // year fraction x signed notional, over the floating claims
  double fixed = 0.0;  // their constant parts x signed notional
  bool any_floating = false;
};

// What a path values on one date: the summed linear claims and, one by one in claim order,
// the others. A date whose sums are not all finite (they could overflow where no claim
// does) is valued claim by claim from the date's alive list, as is one whose model
// answers fewer requests than the forms read.
struct DateForms {
  std::vector<AnswerForm> forms;  // in netting-set then request order
  std::vector<AliveClaim> others;
  std::size_t full_answers = 0;  // answers the forms read when every request has its slot
  bool usable = true;
};

// How a model that answers each request only on the dates it is due (a claim's before its
// payment date, a remuneration factor on the date it accrues from) lays out a date's answers:
// in request order, so a request's place is the number of due requests before it.
struct CompactAnswers {
  std::vector<std::size_t> count;  // per date
  std::vector<MarginAnswerPositions> margins;  // per netting set (empty without margin)
};

// What a worker's paths write and read back, kept from path to path and chunk to chunk so
// that a path allocates nothing of its own: a path's answers alone are most of a megabyte,
// which the heap would otherwise hand out, take back and fault in again for every path.
struct PathScratch {
  PathResponses responses;
  std::vector<std::vector<Dual>> values;  // [netting set][date]
  // The answers each margined netting set reads on each date, kept for its account once
  // the path is done: [netting set][date], a remuneration answer then a collateral FX one.
  std::vector<PathResponses> margin_answers;
};

// Set up by the calling thread, its claim tables laid out with the workers' help (below), and
// then only read by the chunks.
struct Work {
  std::span<const Date> dates;
  std::vector<std::string> names;
  std::vector<const AggregatorFactories*> factories;  // null: none for that set
  std::vector<const VariationMarginSimulation*> margins;  // null: no margin
  std::vector<ClaimEntry> entries;
  std::vector<ValuedClaim> valued;  // parallel to entries
  std::vector<std::vector<AliveClaim>> alive;  // per exposure date, in netting-set then claim order
  std::vector<DateForms> date_forms;  // per exposure date
  CompactAnswers compact;
  // The date whose alive, date_forms and compact.count a date reads: its own, or an earlier
  // one on which the same claims are alive (below), laid out once for both.
  std::vector<std::size_t> tables_of;
  std::vector<std::size_t> laid_out_dates;  // the dates that are their own tables_of, ascending
  const XvaModelSetup* setup;
  bool sensitivities;
  std::atomic<std::size_t>* peak_tape_nodes;
  // The claim tables above (entries, alive, compact, date_forms) are laid out by the
  // workers while they build their markets: the run-wide part by the first to start, then
  // each date by whoever is free. A worker draws no path before they are all laid out, and
  // none when that failed. The caller only waits: a ninth busy thread on eight cores was
  // seen to hold a worker off its core for a scheduler slice, milliseconds at the start.
  const std::map<std::string, const std::vector<ContingentClaim>*>* claims = nullptr;
  std::vector<std::size_t> used_requests;  // every request anything reads, sorted
  std::atomic<bool> layout_taken{false};
  std::atomic<int> layout_state{kLayingOutClaims};
  // The run's layout failure (the run-wide part's, or the first failing date's), set
  // before layout_state turns kLayoutFailed.
  std::exception_ptr layout_error;
  std::atomic<std::size_t> next_date{0};  // into laid_out_dates
  std::atomic<std::size_t> dates_laid_out{0};
  std::vector<std::exception_ptr> date_errors;

  static constexpr int kLayingOutClaims = 0;
  static constexpr int kLayingOutDates = 1;
  static constexpr int kClaimsLaidOut = 2;
  static constexpr int kLayoutFailed = 3;
};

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

  void swap_with(Work& work) {
    entries.swap(work.entries);
    valued.swap(work.valued);
    alive.swap(work.alive);
    date_forms.swap(work.date_forms);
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

// Lends a run the storage the last run left, and keeps the run's own for the next once the
// run is done (up to kMaxSpareBytes; a larger one goes back to the allocator).
class RecycledClaimTables {
 public:
  explicit RecycledClaimTables(Work& work) : work_(work) { SharedSpareStorage<ClaimTableStorage>::take().swap_with(work_); }
  ~RecycledClaimTables() {
    ClaimTableStorage storage;
    storage.swap_with(work_);
    const std::uint64_t bytes = storage.bytes();
    storage.clear();
    SharedSpareStorage<ClaimTableStorage>::give_back(std::move(storage), bytes);
  }
  RecycledClaimTables(const RecycledClaimTables&) = delete;
  RecycledClaimTables& operator=(const RecycledClaimTables&) = delete;

 private:
  Work& work_;
};

// Waits for a flag another thread sets within milliseconds: a thread put to sleep on a
// futex here was seen to wake several milliseconds after the flag, a tenth of a run.
template <class Done>
void spin_until(Done done) {
  for (int spins = 0; !done(); ++spins) {
    if (spins >= 64) std::this_thread::yield();
  }
}

// Scratch of one thread laying out dates, indexed by a request's rank. seen: the last date
// (plus one) on which the request was found due; place_of: its place on the date being
// laid out; slots: its form on that date, when stamped with the netting set at hand.
struct FormSlot {
  std::uint64_t stamp = 0;
  std::size_t form = 0;
};

struct LayoutScratch {
  explicit LayoutScratch(std::size_t n_used) : seen(n_used, 0), place_of(n_used, 0), slots(n_used) {}
  std::vector<std::size_t> seen;
  std::vector<std::size_t> place_of;
  std::vector<FormSlot> slots;
  std::vector<std::size_t> due;
  std::uint64_t stamp = 0;
};

std::size_t request_rank(const Work& work, std::size_t request) {
  return static_cast<std::size_t>(std::ranges::lower_bound(work.used_requests, request) - work.used_requests.begin());
}

// Date i's forms from its alive claims (their compact offsets set): the linear claims of a
// netting set on one request summed in claim order, the forms of a set in request order.
void lay_out_date_forms(Work& work, std::size_t i, LayoutScratch& scratch) {
  DateForms& date = work.date_forms[i];
  std::size_t set_begin = 0;
  std::uint32_t current_set = UINT32_MAX;
  const auto close_set = [&] {
    std::sort(date.forms.begin() + static_cast<std::ptrdiff_t>(set_begin), date.forms.end(),
              [](const AnswerForm& a, const AnswerForm& b) { return a.request_offset < b.request_offset; });
    set_begin = date.forms.size();
  };
  for (const AliveClaim& a : work.alive[i]) {
    const ValuedClaim& valued = work.valued[a.entry];
    const ClaimEntry& entry = work.entries[a.entry];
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

// Date i's tables: the claims alive on it (before their payment date, in claim order), the
// places of its due answers and its forms. The requests due are those of the alive
// claims, each claim's own request and its script's after it, and those of the margin
// accounts; a place is the count of due requests before it. Many claims share a request,
// so a date sorts only its distinct due requests.
void lay_out_date(Work& work, std::size_t i, LayoutScratch& scratch) {
  const Date date = work.dates[i];
  std::vector<AliveClaim>& alive = work.alive[i];
  for (std::size_t e = 0; e < work.entries.size(); ++e) {
    if (work.entries[e].payment_date > date) alive.push_back({static_cast<std::uint32_t>(e), AliveClaim::kNoOffset});
  }
  std::vector<std::size_t>& due = scratch.due;
  due.clear();
  const auto mark = [&](std::size_t q) {
    if (scratch.seen[q] == i + 1) return;
    scratch.seen[q] = i + 1;
    due.push_back(q);
  };
  for (const AliveClaim& a : alive) {
    const ClaimEntry& entry = work.entries[a.entry];
    if (!entry.request_offset) continue;
    for (std::size_t q = entry.first_rank; q < entry.first_rank + entry.answers; ++q) mark(q);
  }
  for (const VariationMarginSimulation* margin : work.margins) {
    if (margin == nullptr) continue;
    if (margin->fx_request) mark(request_rank(work, *margin->fx_request));
    if (i < margin->remuneration_requests.size()) mark(request_rank(work, margin->remuneration_requests[i]));
  }
  if (due.size() >= AliveClaim::kNoOffset) {
    throw CvError::invalid_value("XVA run with more than " + std::to_string(AliveClaim::kNoOffset - 1) +
                                 " answers on one date");
  }
  std::ranges::sort(due);
  for (std::size_t p = 0; p < due.size(); ++p) scratch.place_of[due[p]] = p;
  work.compact.count[i] = due.size();
  for (AliveClaim& a : alive) {
    const ClaimEntry& entry = work.entries[a.entry];
    if (entry.request_offset) a.compact_offset = static_cast<std::uint32_t>(scratch.place_of[entry.first_rank]);
  }
  lay_out_date_forms(work, i, scratch);
  for (std::size_t k = 0; k < work.margins.size(); ++k) {
    const VariationMarginSimulation* margin = work.margins[k];
    if (margin == nullptr) continue;
    MarginAnswerPositions& at = work.compact.margins[k];
    if (margin->fx_request) at.fx[i] = scratch.place_of[request_rank(work, *margin->fx_request)];
    if (i < margin->remuneration_requests.size()) {
      at.remuneration[i] = scratch.place_of[request_rank(work, margin->remuneration_requests[i])];
    }
  }
}

// Called once every date is laid out: the tables are ready, or the first failing date's
// error is the run's.
void finish_layout(Work& work) {
  for (const std::exception_ptr& error : work.date_errors) {
    if (error) {
      work.layout_error = error;
      work.layout_state.store(Work::kLayoutFailed, std::memory_order_release);
      return;
    }
  }
  work.layout_state.store(Work::kClaimsLaidOut, std::memory_order_release);
}

// Lays out dates not yet taken until none is left; a date's failure is kept as its own.
void lay_out_free_dates(Work& work) {
  std::optional<LayoutScratch> scratch;
  for (;;) {
    const std::size_t next = work.next_date.fetch_add(1, std::memory_order_relaxed);
    if (next >= work.laid_out_dates.size()) return;
    const std::size_t i = work.laid_out_dates[next];
    try {
      if (!scratch) scratch.emplace(work.used_requests.size());
      lay_out_date(work, i, *scratch);
    } catch (...) {
      work.date_errors[i] = std::current_exception();
    }
    if (work.dates_laid_out.fetch_add(1, std::memory_order_acq_rel) + 1 == work.laid_out_dates.size()) {
      finish_layout(work);
    }
  }
}

// A worker with its market built: lays out dates while some are left, then waits for the
// claim tables. False when laying them out failed.
bool help_lay_out_claims(Work& work) {
  spin_until([&] { return work.layout_state.load(std::memory_order_acquire) != Work::kLayingOutClaims; });
  if (work.layout_state.load(std::memory_order_acquire) == Work::kLayingOutDates) lay_out_free_dates(work);
  spin_until([&] { return work.layout_state.load(std::memory_order_acquire) >= Work::kClaimsLaidOut; });
  return work.layout_state.load(std::memory_order_acquire) == Work::kClaimsLaidOut;
}

// Which dates share their tables. A claim is alive before its payment date, so over
// ascending dates the alive claims only ever drop out, and two neighbouring dates with as
// many alive claims have the same ones: the later one reads the earlier one's tables, the
// same numbers. A book paying quarterly or yearly then lays out a third of its monthly
// dates or fewer. A margin account asks for a remuneration factor of its own on each date,
// so with one each date keeps its own tables.
void share_date_tables(Work& work) {
  const std::size_t n_dates = work.dates.size();
  work.tables_of.resize(n_dates);
  work.laid_out_dates.clear();
  const bool ascending = std::ranges::is_sorted(work.dates);
  const bool shareable =
      ascending && std::ranges::all_of(work.margins, [](const VariationMarginSimulation* m) { return m == nullptr; });
  // alive_until[k]: the claims alive on the first k dates and on no later one.
  std::vector<std::size_t> alive_until(n_dates + 1, 0);
  if (shareable) {
    for (const ClaimEntry& entry : work.entries) {
      const auto dates_before = std::ranges::lower_bound(work.dates, entry.payment_date) - work.dates.begin();
      ++alive_until[static_cast<std::size_t>(dates_before)];
    }
  }
  std::size_t alive = work.entries.size();
  std::size_t last_alive = 0;
  for (std::size_t i = 0; i < n_dates; ++i) {
    alive -= alive_until[i];  // those paid on or before date i
    if (shareable && i > 0 && alive == last_alive) {
      work.tables_of[i] = work.tables_of[i - 1];
    } else {
      work.tables_of[i] = i;
      work.laid_out_dates.push_back(i);
    }
    last_alive = alive;
  }
}

// The run-wide part of the claim tables: one entry per claim and the requests read, each
// with its rank; the per-date tables sized for lay_out_date.
void lay_out_claims(Work& work, const std::map<std::string, const std::vector<ContingentClaim>*>& claims) {
  std::size_t n_claims = 0;
  for (const auto& [name, list] : claims) n_claims += list != nullptr ? list->size() : 0;
  work.entries.reserve(n_claims);
  work.valued.reserve(n_claims);
  std::size_t k = 0;
  for (const auto& [name, list] : claims) {
    if (list != nullptr) {
      for (const ContingentClaim& claim : *list) {
        const auto* scripted = claim.evaluation_strategy().get_if<ClaimEvaluationStrategy::Scripted>();
        const std::size_t answers = 1 + (scripted != nullptr ? scripted->payment.script->requests().size() : 0);
        const std::optional<std::size_t> offset = claim.request_offset();
        if (offset && *offset > SIZE_MAX - answers) throw InternalFault("XVA claim request offset out of range");
        work.entries.push_back({&claim, claim.payment_date(), answers, offset});
        const std::optional<ContingentClaim::LinearForm> form = claim.linear_form();
        work.valued.push_back({form.value_or(ContingentClaim::LinearForm{}), static_cast<std::uint32_t>(k), form.has_value()});
      }
    }
    ++k;
  }
  if (work.entries.size() >= AliveClaim::kNoOffset) {
    throw CvError::invalid_value("XVA run of " + std::to_string(work.entries.size()) + " claims exceeds " +
                                 std::to_string(AliveClaim::kNoOffset - 1));
  }
  // The tables of each date are indexed by a request's rank among those read, which
  // orders them as the requests themselves do.
  std::vector<std::size_t>& used = work.used_requests;
  for (const ClaimEntry& entry : work.entries) {
    if (!entry.request_offset) continue;
    for (std::size_t r = *entry.request_offset; r < *entry.request_offset + entry.answers; ++r) used.push_back(r);
  }
  for (const VariationMarginSimulation* margin : work.margins) {
    if (margin == nullptr) continue;
    if (margin->fx_request) used.push_back(*margin->fx_request);
    used.insert(used.end(), margin->remuneration_requests.begin(), margin->remuneration_requests.end());
  }
  std::ranges::sort(used);
  used.erase(std::unique(used.begin(), used.end()), used.end());
  // A claim's answers are consecutive requests, all used, so their ranks are consecutive too.
  for (ClaimEntry& entry : work.entries) {
    if (entry.request_offset) entry.first_rank = request_rank(work, *entry.request_offset);
  }
  const std::size_t n_dates = work.dates.size();
  share_date_tables(work);
  work.alive.resize(n_dates);
  work.date_forms.resize(n_dates);
  work.date_errors.resize(n_dates);
  work.compact.count.assign(n_dates, 0);
  work.compact.margins.assign(work.margins.size(), {});
  for (std::size_t m = 0; m < work.margins.size(); ++m) {
    const VariationMarginSimulation* margin = work.margins[m];
    if (margin == nullptr) continue;
    if (margin->fx_request) work.compact.margins[m].fx.assign(n_dates, 0);
    work.compact.margins[m].remuneration.assign(std::min(n_dates, margin->remuneration_requests.size()), 0);
  }
}

// The run-wide part of the claim tables, then the dates are open to every worker; by the
// first task to start, or by the caller when there is none. A failure is the run's.
void lay_out_run(Work& work) {
  try {
    lay_out_claims(work, *work.claims);
  } catch (...) {
    work.layout_error = std::current_exception();
    work.layout_state.store(Work::kLayoutFailed, std::memory_order_release);
    return;
  }
  if (work.laid_out_dates.empty()) {
    finish_layout(work);
  } else {
    work.layout_state.store(Work::kLayingOutDates, std::memory_order_release);
  }
}

// A chunk's market as its paths read it: the model, its labelled inputs and each netting
// set's measures, all recorded before the tape's mark; and the labels of its sensitivities.
struct ChunkMarket {
  const MarketModel& model;
  const LabelledInputs& inputs;
  const std::vector<std::vector<AggregatorBundle>>& bundles;
  std::shared_ptr<const std::vector<std::string>> labels;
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
        if (param.has_node()) f(&work.names[k], label, param);
      }
    }
  }
}

std::shared_ptr<const std::vector<std::string>> sensitivity_labels(
    const Work& work, const LabelledInputs& inputs, const std::vector<std::vector<AggregatorBundle>>& bundles) {
  auto labels = std::make_shared<std::vector<std::string>>();
  if (!work.sensitivities) return labels;
  for_each_sensitivity_input(work, inputs, bundles,
                             [&](const std::string* set, const std::string& label, const Dual&) {
                               labels->push_back(set != nullptr ? *set + "." + label : label);
                             });
  return labels;
}

// Hands a path's dates to a callable.
template <class F>
struct DateSinkOf final : PathDateSink {
  explicit DateSinkOf(F& f) : take(f) {}
  void take_date(std::size_t date, const std::vector<SimulationResponse<Dual>>& answers) override { take(date, answers); }
  F& take;
};

// One chunk's paths on a market whose nodes before the mark have zero adjoints; returns
// with the chunk's paths' adjoints added into them.
ChunkResult run_chunk(const Work& work, const ChunkMarket& market, std::pair<std::uint64_t, std::uint64_t> range,
                      PathScratch& scratch, std::size_t& peak_nodes) {
  const MarketModel& model = market.model;
  const auto& bundles = market.bundles;
  const std::size_t n_sets = work.names.size();
  const std::size_t n_dates = work.dates.size();
  ChunkResult result;
  result.cube.assign(n_sets, {});
  for (auto& paths : result.cube) paths.reserve(range.second - range.first);
  result.sums.resize(n_sets);
  for (std::size_t k = 0; k < n_sets; ++k) result.sums[k].assign(bundles[k].size(), 0.0);
  const bool compact = model.uses_compact_dated_requests();
  // Where a claim's answers start on a date, or kNoAnswers when it was never indexed.
  constexpr std::size_t kNoAnswers = SIZE_MAX;
  const auto answer_at = [&](const AliveClaim& alive, const ClaimEntry& entry) -> std::size_t {
    if (compact) return alive.compact_offset == AliveClaim::kNoOffset ? kNoAnswers : alive.compact_offset;
    return entry.claim->request_offset().value_or(kNoAnswers);
  };
  // A date whose gathered partials cannot be carried by zero-valued terms (see
  // ExposureSum::record) sums its claims on the tape, a node per claim, in the same order.
  const auto sum_on_tape = [&](std::size_t k, std::size_t i, const std::vector<SimulationResponse<Dual>>& answers) {
    Dual sum = Dual::constant(0.0);
    for (const AliveClaim& alive : work.alive[work.tables_of[i]]) {
      const ClaimEntry& entry = work.entries[alive.entry];
      if (work.valued[alive.entry].netting_set == k) {
        sum = sum + entry.claim->evaluate_dualfwd_at(work.dates[i], answers, answer_at(alive, entry));
      }
    }
    return sum;
  };
  std::vector<ExposureSum> sums(n_sets);
  std::vector<std::vector<Dual>>& values = scratch.values;
  values.resize(n_sets);
  for (std::vector<Dual>& v : values) v.assign(n_dates, Dual::constant(0.0));
  // A margin account reads, per date, its remuneration and collateral FX answers at the
  // places below. A path's dates are valued as they are generated, so each date's two
  // answers are kept aside, at places 0 and 1 of a short list, with an empty answer
  // standing for one the date's list did not reach: the account then sees the same
  // answers, and reports the same missing ones, as it would on the whole path.
  std::vector<MarginAnswerPositions> margin_at(n_sets);
  std::vector<MarginAnswerPositions> kept_at(n_sets);
  scratch.margin_answers.resize(n_sets);
  for (std::size_t k = 0; k < n_sets; ++k) {
    const VariationMarginSimulation* margin = work.margins[k];
    if (margin == nullptr) continue;
    if (compact) {
      margin_at[k] = work.compact.margins[k];
    } else {
      margin_at[k].remuneration = margin->remuneration_requests;
      if (margin->fx_request) margin_at[k].fx.assign(n_dates, *margin->fx_request);
    }
    kept_at[k].remuneration.assign(margin_at[k].remuneration.size(), 0);
    kept_at[k].fx.resize(margin_at[k].fx.size());
    for (std::size_t i = 0; i < kept_at[k].fx.size(); ++i) kept_at[k].fx[i] = i < kept_at[k].remuneration.size() ? 1 : 0;
    scratch.margin_answers[k].resize(n_dates);
  }
  const auto keep_margin_answers = [&](std::size_t i, const std::vector<SimulationResponse<Dual>>& answers) {
    const auto answer_or_empty = [&](std::size_t at) {
      return at < answers.size() ? answers[at] : SimulationResponse<Dual>{};
    };
    for (std::size_t k = 0; k < n_sets; ++k) {
      if (work.margins[k] == nullptr) continue;
      std::vector<SimulationResponse<Dual>>& kept = scratch.margin_answers[k][i];
      kept.clear();
      if (i < margin_at[k].remuneration.size()) kept.push_back(answer_or_empty(margin_at[k].remuneration[i]));
      if (i < margin_at[k].fx.size()) kept.push_back(answer_or_empty(margin_at[k].fx[i]));
    }
  };
  std::vector<std::vector<double>> plain;
  std::size_t dates_seen = 0;
  // Values one date of the path from its answers, while they are still in cache.
  const auto value_date = [&](std::size_t i, const std::vector<SimulationResponse<Dual>>& answers) {
    if (i != dates_seen) throw InternalFault("XVA market model answered its dates out of order");
    ++dates_seen;
    if (i >= n_dates) return;
    // A model whose lists differ from the layout the claims read would hand them other
    // requests' answers.
    const std::size_t tables = work.tables_of[i];
    if (compact && answers.size() != work.compact.count[tables]) {
      throw InternalFault("XVA market model answered " + std::to_string(answers.size()) + " requests on " +
                          work.dates[i].to_string() + ", expected " + std::to_string(work.compact.count[tables]));
    }
    for (ExposureSum& sum : sums) sum.reset(answers.size(), work.sensitivities);
    const auto add_claim = [&](const AliveClaim& alive) {
      const ClaimEntry& entry = work.entries[alive.entry];
      const std::size_t at = answer_at(alive, entry);
      if (at == kNoAnswers) [[unlikely]] {
        // A claim never indexed reports it in its own words.
        (void)entry.claim->evaluate_dualfwd(work.dates[i], answers);
        throw InternalFault("XVA claim without answers was evaluated");
      }
      const ValuedClaim& valued = work.valued[alive.entry];
      ExposureSum& sum = sums[valued.netting_set];
      if (valued.linear && at < answers.size()) {
        sum.add_linear(valued.form, answers[at], at);
      } else {
        sum.add_recorded(entry.claim->evaluate_dualfwd_at(work.dates[i], answers, at));
      }
    };
    // A compact list has been checked to hold exactly the places the forms read.
    const DateForms& date = work.date_forms[tables];
    if (date.usable && (compact || date.full_answers <= answers.size())) {
      for (const AnswerForm& f : date.forms) {
        const std::size_t at = compact ? f.compact_offset : f.request_offset;
        sums[f.netting_set].add_answer(f.any_floating, f.floating, f.fixed, answers[at], at);
      }
      for (const AliveClaim& alive : date.others) add_claim(alive);
    } else {
      for (const AliveClaim& alive : work.alive[tables]) add_claim(alive);
    }
    for (std::size_t k = 0; k < n_sets; ++k) {
      plain[k][i] = sums[k].value();
      if (!work.sensitivities) {
        values[k][i] = Dual::constant(plain[k][i]);
      } else if (std::optional<Dual> recorded = sums[k].record(answers)) {
        values[k][i] = *recorded;
      } else {
        values[k][i] = sum_on_tape(k, i, answers);
      }
    }
    keep_margin_answers(i, answers);
  };
  DateSinkOf<decltype(value_date)> sink{value_date};
  PathResponses& responses = scratch.responses;
  for (std::uint64_t p = range.first; p < range.second; ++p) {
    Tape::rewind_to_mark();
    plain.assign(n_sets, std::vector<double>(n_dates, 0.0));
    dates_seen = 0;
    model.generate_path_by_date(p, responses, sink);
    if (dates_seen < n_dates) throw InternalFault("XVA market model returned fewer dates than asked");
    Dual total = Dual::constant(0.0);
    for (std::size_t k = 0; k < n_sets; ++k) {
      result.cube[k].push_back(std::move(plain[k]));
      std::vector<Dual> margined;
      if (work.margins[k] != nullptr) {
        margined = work.margins[k]->adjust_path(values[k], scratch.margin_answers[k], kept_at[k]);
      }
      const std::vector<Dual>& exposures = work.margins[k] != nullptr ? margined : values[k];
      for (std::size_t j = 0; j < bundles[k].size(); ++j) {
        const Dual c = bundles[k][j].aggregator->aggregate_path(exposures, work.dates);
        result.sums[k][j] += c.value();
        total = total + c;
      }
    }
    peak_nodes = std::max(peak_nodes, Tape::size());
    if (work.sensitivities && total.has_node()) total.backward_to_mark();
  }
  return result;
}

// The run's sensitivities from the summed adjoints of every chunk's market nodes: seeded
// into this worker's market (the same nodes as every other worker's) and swept once.
ChunkResult sweep_summed_adjoints(const Work& work, const ChunkMarket& market, std::span<const double> adjoints) {
  Tape::set_adjoints_to_mark(adjoints);
  Tape::propagate_mark_to_start();
  ChunkResult result;
  result.labels = market.labels;
  result.sensitivities.reserve(market.labels->size());
  for_each_sensitivity_input(work, market.inputs, market.bundles,
                             [&](const std::string*, const std::string&, const Dual& input) {
                               result.sensitivities.push_back(v_part(input.adjoint()));
                             });
  return result;
}

// Adds up, in chunk order, the adjoints each chunk's paths leave on the market's nodes (the
// nodes before the mark, the same on every worker), as chunks end in whatever order. A
// sweep through the market is linear in these adjoints, so one sweep of their sum gives the
// run's sensitivities: a chunk then hands over its adjoints instead of sweeping the market
// itself, which cost most of a chunk's overhead. The sum, and so every bit of the result,
// depends on the chunk list alone, not on which worker ran which chunk.
class AdjointSum {
 public:
  // The buffers are the last run's where there are some (SharedSpareStorage): a run of a
  // large book keeps a few chunks' adjoints of some hundred kilobytes each, which allocated
  // afresh faulted in every page.
  explicit AdjointSum(std::size_t n_chunks)
      : pending_(n_chunks),
        arrived_(std::make_unique<std::atomic<bool>[]>(n_chunks)),
        spare_(SharedSpareStorage<Buffers>::take()) {}
  ~AdjointSum() {
    Buffers spare;
    {
      const std::lock_guard lock(mutex_);
      spare.swap(spare_);
      if (total_.capacity() > 0) spare.push_back(std::move(total_));
      for (std::vector<double>& p : pending_) {
        if (p.capacity() > 0) spare.push_back(std::move(p));
      }
    }
    std::uint64_t bytes = 0;
    for (const std::vector<double>& s : spare) bytes += s.capacity() * sizeof(double);
    SharedSpareStorage<Buffers>::give_back(std::move(spare), bytes);
  }
  AdjointSum(const AdjointSum&) = delete;
  AdjointSum& operator=(const AdjointSum&) = delete;

  // Storage for a chunk's adjoints, from a finished chunk's or the last run's where there is one.
  std::vector<double> buffer(std::size_t size) {
    std::vector<double> out;
    {
      const std::lock_guard lock(mutex_);
      if (!spare_.empty()) {
        out = std::move(spare_.back());
        spare_.pop_back();
      }
    }
    out.resize(size);
    return out;
  }

  // Hands over chunk c's adjoints; the chunks are added in chunk order by whichever call
  // finds the sum free. A call that finds it taken leaves its chunk to the one adding,
  // which looks again for chunks handed over meanwhile before it lets go: no worker waits
  // while another adds, where a large early chunk ending late has many later ones to add.
  // True for exactly one call, the one that adds the last chunk: the sum is then complete
  // (total()).
  bool add(std::size_t c, std::vector<double> adjoints) {
    pending_[c] = std::move(adjoints);
    // Sequentially consistent, as is adding_: a call that finds the sum taken has stored its
    // flag before the adding call lets go and looks again, so one of the two adds it.
    arrived_[c].store(true);
    for (;;) {
      if (adding_.exchange(true)) return false;
      const std::size_t first = next_;
      try {
        add_arrived();
      } catch (...) {
        adding_.store(false);
        throw;
      }
      const std::size_t next = next_;
      adding_.store(false);
      if (next == pending_.size()) return first < next;
      if (!arrived_[next].load()) return false;
    }
  }
  std::span<const double> total() const { return total_; }

 private:
  using Buffers = std::vector<std::vector<double>>;

  // Adds the chunks handed over from next_ on, in order, by the call holding adding_.
  void add_arrived() {
    while (next_ < pending_.size() && arrived_[next_].load()) {
      std::vector<double>& part = pending_[next_];
      if (total_.size() != part.size()) {
        if (next_ != 0) throw InternalFault("XVA chunks' markets have different node counts");
        total_.assign(part.size(), 0.0);
      }
      for (std::size_t i = 0; i < part.size(); ++i) total_[i] += part[i];
      {
        const std::lock_guard lock(mutex_);
        spare_.push_back(std::move(part));
      }
      part = {};
      ++next_;
    }
  }

  std::mutex mutex_;  // guards spare_
  Buffers pending_;  // per chunk, until added
  // Per chunk: handed over (an empty market hands over nothing).
  std::unique_ptr<std::atomic<bool>[]> arrived_;
  std::atomic<bool> adding_{false};
  Buffers spare_;
  // Read and written only by the call holding adding_.
  std::vector<double> total_;
  std::size_t next_ = 0;  // the first chunk not yet added
};

// Shared with the enqueued workers, which may still be leaving when the caller wakes.
struct Dispatch {
  Dispatch(std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges, std::size_t workers)
      : chunks(std::move(ranges)),
        results(chunks.size()),
        errors(chunks.size()),
        done(static_cast<std::ptrdiff_t>(workers)) {}
  const std::vector<std::pair<std::uint64_t, std::uint64_t>> chunks;
  std::vector<std::optional<ChunkResult>> results;
  std::vector<std::exception_ptr> errors;
  std::atomic<std::size_t> next{0};  // the first chunk no worker has taken
  std::atomic<bool> failed{false};
  std::latch done;
  // Set by the first worker to leave: from then on the run has at most a range per worker
  // left, and the caller waits for them awake (wait_for_workers).
  std::atomic<bool> ending{false};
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

// Builds one market on this worker and runs on it the chunk `current` and those it takes
// next. A market is most of a chunk's set-up (thousands of nodes of path-independent
// terms, a megabyte of memory fresh from the heap), so a worker builds it once, not once
// per chunk. After each chunk the market's adjoints are handed over to the run's sum and go
// back to zero, as a fresh recording has them, so which chunks share a market changes no
// bit. A failure leaves the failing chunk in `current`.
void run_on_one_market(Work& work, Dispatch& dispatch, std::size_t& current, PathScratch& scratch,
                       std::size_t& peak_nodes) {
  const FreshTape tape(work.sensitivities);
  const std::size_t n_sets = work.names.size();
  work.setup->with_model(work.dates, [&](const MarketModel& model, const LabelledInputs& inputs,
                                         std::span<const Dual> base_dfs) {
    std::vector<std::vector<AggregatorBundle>> bundles(n_sets);
    for (std::size_t k = 0; k < n_sets; ++k) {
      if (work.factories[k] == nullptr) continue;
      for (const auto& factory : *work.factories[k]) {
        bundles[k].push_back(factory->create_aggregator(work.dates.front(), work.dates, base_dfs));
      }
    }
    Tape::set_mark();
    if (!help_lay_out_claims(work)) return;
    const ChunkMarket market{model, inputs, bundles, sensitivity_labels(work, inputs, bundles)};
    for (;;) {
      dispatch.results[current] = run_chunk(work, market, dispatch.chunks[current], scratch, peak_nodes);
      if (work.sensitivities) {
        std::vector<double> adjoints = dispatch.adjoints->buffer(Tape::mark());
        Tape::take_adjoints_to_mark(adjoints);
        if (dispatch.adjoints->add(current, std::move(adjoints))) {
          dispatch.sensitivities = sweep_summed_adjoints(work, market, dispatch.adjoints->total());
        }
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
void run_worker(Work& work, Dispatch& dispatch, std::size_t first) {
  if (!work.layout_taken.exchange(true, std::memory_order_acq_rel)) lay_out_run(work);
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

// Blocks of a caller's serial work that the workers kept awake by wake_xva_workers help
// with while they wait for the evaluation (run_blocks_on_woken_workers).
struct BlockJob {
  std::size_t n_blocks;
  const std::function<void(std::size_t)>* body;
  std::vector<std::exception_ptr> errors;  // per block
  std::atomic<std::size_t> next{0};  // the first block no thread has taken
  std::atomic<std::size_t> finished{0};
};

// The one job open to the woken workers; a caller finding it taken runs its blocks alone.
// A worker counts itself in `helpers` before it reads `job` and out after its last use of
// the job, and the caller withdraws the job and waits for no helper before the job goes:
// both sequentially consistent, so that a worker counted in after the withdrawal reads no
// job.
struct BlockJobSlot {
  std::atomic<bool> taken{false};
  std::atomic<BlockJob*> job{nullptr};
  std::atomic<int> helpers{0};
};
BlockJobSlot block_jobs;

void run_blocks(BlockJob& job) {
  for (;;) {
    const std::size_t b = job.next.fetch_add(1, std::memory_order_relaxed);
    if (b >= job.n_blocks) return;
    try {
      (*job.body)(b);
    } catch (...) {
      job.errors[b] = std::current_exception();
    }
    job.finished.fetch_add(1, std::memory_order_acq_rel);
  }
}

// A woken worker's turn at the open job, if there is one.
void help_with_blocks() {
  if (block_jobs.job.load(std::memory_order_relaxed) == nullptr) return;
  block_jobs.helpers.fetch_add(1);
  if (BlockJob* job = block_jobs.job.load()) run_blocks(*job);
  block_jobs.helpers.fetch_sub(1);
}

// The caller sleeps while the workers run, and waits awake once the first of them has left,
// on the core that worker freed. Woken from sleep as the last worker leaves, it was seen to
// start a tenth of a millisecond late, after a run's last range. A tail longer than
// kCallerAwake (ranges of a path or two of a large book) is waited for asleep again.
void wait_for_workers(Dispatch& dispatch, std::size_t workers) {
  if (workers > 0) dispatch.ending.wait(false);
  const auto until = std::chrono::steady_clock::now() + kCallerAwake;
  spin_until([&] { return dispatch.done.try_wait() || std::chrono::steady_clock::now() >= until; });
  dispatch.done.wait();
}

std::uint64_t checked_product(std::uint64_t a, std::uint64_t b) {
  std::uint64_t out = 0;
  if (__builtin_mul_overflow(a, b, &out)) return UINT64_MAX;
  return out;
}

}  // namespace

void wake_xva_workers() {
  // Work in the arena makes it ask for its workers; the first run of a process creates them
  // one after another, some milliseconds each. Each worker then stays awake until an
  // evaluation has handed out its tasks, or for kWakeHold at most: one that went back to
  // sleep was seen to take its first task up to 8 ms late, when the run had long started.
  const std::uint64_t seen = dispatches.load(std::memory_order_acquire);
  // A wake for the same evaluation still holds them (creating an engine wakes them, and its
  // run again): no more tasks to spin. Two callers at once may both wake them, which
  // only adds tasks that leave with the others.
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  const auto since_last = now - std::chrono::steady_clock::duration(last_wake.at.load(std::memory_order_relaxed));
  if (last_wake.evaluation.load(std::memory_order_relaxed) == seen && since_last < kWakeHold / 2) return;
  last_wake.evaluation.store(seen, std::memory_order_relaxed);
  last_wake.at.store(now.count(), std::memory_order_relaxed);
  const int workers = xva_arena().max_concurrency();
  for (int w = 0; w < workers; ++w) {
    xva_arena().enqueue([seen] {
      const auto until = std::chrono::steady_clock::now() + kWakeHold;
      spin_until([&] {
        help_with_blocks();
        return dispatches.load(std::memory_order_acquire) != seen || std::chrono::steady_clock::now() >= until;
      });
    });
  }
}

void release_xva_workers() { dispatches.fetch_add(1, std::memory_order_acq_rel); }

void run_blocks_on_woken_workers(std::size_t n_blocks, const std::function<void(std::size_t)>& body) {
  BlockJob job{n_blocks, &body, std::vector<std::exception_ptr>(n_blocks)};
  const bool open = !block_jobs.taken.exchange(true);
  if (open) block_jobs.job.store(&job);
  run_blocks(job);
  spin_until([&] { return job.finished.load(std::memory_order_acquire) == n_blocks; });
  if (open) {
    block_jobs.job.store(nullptr);
    spin_until([] { return block_jobs.helpers.load() == 0; });
    block_jobs.taken.store(false, std::memory_order_release);
  }
  for (const std::exception_ptr& error : job.errors) {
    if (error) std::rethrow_exception(error);
  }
}

std::vector<std::pair<std::uint64_t, std::uint64_t>> path_chunks(std::uint64_t n_paths) {
  // Shrinking with the rest, the ranges number at most about 113 for any path count.
  const auto ceil_div = [](std::uint64_t a, std::uint64_t b) { return a / b + (a % b != 0 ? 1 : 0); };
  const std::uint64_t smallest = std::max<std::uint64_t>(1, ceil_div(n_paths, kSmallestRangeShare));
  std::vector<std::pair<std::uint64_t, std::uint64_t>> chunks;
  std::uint64_t begin = 0;
  while (begin < n_paths) {
    const std::uint64_t rest = n_paths - begin;
    std::uint64_t size = std::min(rest, std::max(smallest, ceil_div(rest, kRangeShareOfRest)));
    if (chunks.size() + 1 == kPathPartitions) size = rest;
    chunks.emplace_back(begin, begin + size);
    begin += size;
  }
  return chunks;
}

ExposureResult evaluate_with_margin(std::span<const Date> dates,
                                    const std::map<std::string, const std::vector<ContingentClaim>*>& claims,
                                    const std::map<std::string, AggregatorFactories>& factories,
                                    const std::map<std::string, VariationMarginSimulation>& margins,
                                    const XvaModelSetup& setup, ExposureEvaluationOptions options) {
  const std::uint64_t n_paths = setup.n_paths();
  const std::uint64_t cube_values = checked_product(checked_product(n_paths, dates.size()), claims.size());
  if (cube_values > kMaxCubeValues) {
    throw CvError::invalid_value("XVA exposure cube of " + std::to_string(n_paths) + " paths x " +
                                 std::to_string(dates.size()) + " dates x " + std::to_string(claims.size()) +
                                 " netting sets exceeds " + std::to_string(kMaxCubeValues) + " values");
  }
  Work work;
  const RecycledClaimTables recycled(work);
  work.dates = dates;
  work.setup = &setup;
  work.sensitivities = options.sensitivities;
  work.peak_tape_nodes = options.peak_tape_nodes;
  std::vector<std::vector<std::string>> measure_names;
  for (const auto& [name, list] : claims) {
    work.names.push_back(name);
    const auto f = factories.find(name);
    work.factories.push_back(f != factories.end() ? &f->second : nullptr);
    const auto m = margins.find(name);
    work.margins.push_back(m != margins.end() ? &m->second : nullptr);
    measure_names.emplace_back();
    if (f != factories.end()) {
      if (dates.empty() && !f->second.empty()) throw InternalFault("XVA measures need at least one exposure date");
      for (const auto& factory : f->second) measure_names.back().push_back(factory->name());
    }
  }

  // One task per worker that can run: each takes chunks until none is left, building its
  // market only once it has one, so tasks beyond the workers a limit lets run end at once.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> chunks = path_chunks(n_paths);
  const std::size_t workers =
      std::min(chunks.size(), static_cast<std::size_t>(std::max(xva_arena().max_concurrency(), 1)));
  work.claims = &claims;
  auto dispatch = std::make_shared<Dispatch>(std::move(chunks), workers);
  if (work.sensitivities) dispatch->adjoints.emplace(dispatch->chunks.size());
  for (std::size_t w = 0; w < workers; ++w) {
    xva_arena().enqueue([dispatch, &work] {
      if (const std::optional<std::size_t> first = dispatch->take()) run_worker(work, *dispatch, *first);
      if (!dispatch->ending.exchange(true)) dispatch->ending.notify_one();
      dispatch->done.count_down();
    });
  }
  release_xva_workers();
  // Without paths no worker runs, and the tables are still laid out for their errors.
  if (workers == 0) {
    lay_out_run(work);
    if (work.layout_state.load(std::memory_order_acquire) == Work::kLayingOutDates) lay_out_free_dates(work);
  }
  wait_for_workers(*dispatch, workers);
  // A failure to lay out the claims is the run's, reported once the workers are done (they
  // read the tables); for a date, the first failing one.
  if (work.layout_error) std::rethrow_exception(work.layout_error);
  for (const std::exception_ptr& error : dispatch->errors) {
    if (error) std::rethrow_exception(error);
  }
  std::vector<ChunkResult> results;
  results.reserve(dispatch->results.size() + 1);
  for (auto& r : dispatch->results) {
    if (!r) throw InternalFault("XVA chunk neither ran nor failed");
    results.push_back(std::move(*r));
  }
  if (work.sensitivities && !results.empty()) {
    if (!dispatch->sensitivities) throw InternalFault("XVA chunks' adjoints were not all added");
    results.push_back(std::move(*dispatch->sensitivities));
  }
  return reduce_chunk_results(std::move(results), work.names, measure_names, dates);
}

}  // namespace corvane
