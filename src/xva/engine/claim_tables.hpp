// The claim tables of an exposure evaluation: what valuing a run's claims on every date of
// every path reads, laid out once per run. Per exposure date, the claims alive on it (before
// their payment date), where each finds its answers when the model answers only the requests
// due that date, and the linear claims of each netting set summed per answer, so that a path
// values a book of swaps with one product per answer rather than one per claim.
//
// ClaimTableLayout lays them out with the workers' help while they build their markets: the
// run-wide part by the first to start, then each date by whoever is free. A worker draws no
// path before they are all laid out, and none when that failed; the layout's failure is the
// run's. The tables then stay as they are and are only read, by every worker at once; what
// they hold depends on the claims and dates alone, not on who laid out which date.
//
//   ClaimTableLayout layout(dates, claims, margins);
//   layout.lay_out_run_if_first();                      // each worker, on starting
//   if (layout.wait_for_tables()) value_paths(layout.tables());
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "time/date.hpp"
#include "xva/contingent_claim.hpp"
#include "xva/visitors/variation_margin_simulation.hpp"

namespace corvane {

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
// payment date, a remuneration factor on the date it accrues from, the numeraire's on every
// date) lays out a date's answers: in request order, so a request's place is the number of
// due requests before it.
struct CompactAnswers {
  std::vector<std::size_t> count;  // per date
  std::vector<MarginAnswerPositions> margins;  // per netting set (empty without margin)
  std::vector<std::size_t> numeraire;  // per date, the numeraire answer's place (empty without one)
};

struct ClaimTables {
  std::vector<ClaimEntry> entries;
  std::vector<ValuedClaim> valued;  // parallel to entries
  std::vector<std::vector<AliveClaim>> alive;  // per exposure date, in netting-set then claim order
  std::vector<DateForms> date_forms;  // per exposure date
  CompactAnswers compact;
  // The date whose alive, date_forms and compact.count a date reads: its own, or an earlier
  // one on which the same claims are alive, laid out once for both.
  std::vector<std::size_t> tables_of;
};

class ClaimTableLayout {
 public:
  // `claims` and `margins` per netting set, in the same order (a null margin: none); all
  // three are read until the layout is done. `numeraire_request` is due on every date. The
  // tables are laid out into the storage the last run left, and hand theirs on to the next
  // run when the layout goes.
  ClaimTableLayout(std::span<const Date> dates,
                   const std::map<std::string, const std::vector<ContingentClaim>*>& claims,
                   std::span<const VariationMarginSimulation* const> margins,
                   std::optional<std::size_t> numeraire_request);
  ~ClaimTableLayout();
  ClaimTableLayout(const ClaimTableLayout&) = delete;
  ClaimTableLayout& operator=(const ClaimTableLayout&) = delete;

  // Lays out the run-wide part when no thread has yet; then the dates are open to every
  // worker. Called by each worker as it starts.
  void lay_out_run_if_first();
  // A worker with its market built: lays out dates while some are left, then waits for the
  // tables. False when laying them out failed.
  bool wait_for_tables();
  // The whole layout on the calling thread, for a run without workers (no paths), whose
  // tables are still laid out for their errors.
  void lay_out_alone();
  // The run's layout failure (the run-wide part's, or the first failing date's); null
  // while none. Read once the workers are done.
  const std::exception_ptr& failure() const { return failure_; }

  const ClaimTables& tables() const { return tables_; }

 private:
  static constexpr int kLayingOutClaims = 0;
  static constexpr int kLayingOutDates = 1;
  static constexpr int kClaimsLaidOut = 2;
  static constexpr int kLayoutFailed = 3;

  struct Scratch;

  void lay_out_run();
  void lay_out_claims();
  void share_date_tables();
  void lay_out_free_dates();
  void lay_out_date(std::size_t i, Scratch& scratch);
  void lay_out_date_forms(std::size_t i, Scratch& scratch);
  void finish_layout();
  std::size_t request_rank(std::size_t request) const;

  std::span<const Date> dates_;
  const std::map<std::string, const std::vector<ContingentClaim>*>& claims_;
  std::span<const VariationMarginSimulation* const> margins_;
  std::optional<std::size_t> numeraire_request_;
  ClaimTables tables_;
  std::vector<std::size_t> used_requests_;  // every request anything reads, sorted
  std::vector<std::size_t> laid_out_dates_;  // the dates that are their own tables_of, ascending
  std::atomic<bool> taken_{false};
  std::atomic<int> state_{kLayingOutClaims};
  // Set before state_ turns kLayoutFailed.
  std::exception_ptr failure_;
  std::atomic<std::size_t> next_date_{0};  // into laid_out_dates_
  std::atomic<std::size_t> dates_laid_out_{0};
  std::vector<std::exception_ptr> date_errors_;
};

}  // namespace corvane
