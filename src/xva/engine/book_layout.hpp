// BookLayout: how the netting sets of an XVA run read one simulation of its exposure dates.
// The run's dates are every set's own (ExposureCalendar): the calendar's steps, which the
// sets share, and each set's horizon, where it ends (a branch of the path when it is off the
// calendar). The run's requests come in three blocks: those answered on every date (the
// numeraire, collateral FX rates), the claims' requests by payment date, latest first, and
// those answered on one date alone (a margin account's remuneration). On a date of the
// calendar the claims alive are those paid after it, so their requests are a first stretch
// of the second block, and every claim request has the same place among a date's answers
// as in the run's list: the layout is a list of forms and claims, not a table per date.
//
// A form is the linear claims of one netting set on one answer summed, so that a path values
// a set's swaps with one product per answer; a set's forms are kept by payment date, latest
// first, and a date reads the first of them, those still alive. Claims that are not linear
// (scripts, options) are valued one by one on the tape, from a list of the run's claims by
// payment date, latest first, read the same way.
//
//   BookLayout book = lay_out_book(dates, branches, sets, requests, request_dates, blocks);
//   for (const SetOnDate& on : measured on u) for (f = set.forms_begin; f < set.forms_begin + on.forms; ++f) ...
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "models/simulation_requests.hpp"
#include "time/date.hpp"
#include "xva/contingent_claim.hpp"
#include "xva/visitors/variation_margin_simulation.hpp"

namespace corvane {

// The linear claims of one netting set on one answer, summed in claim order: valued on an
// answer with forward F, discount factor P and FX rate X as floating F P X + fixed P X (F
// unread when none floats). A path reads every alive form on every date, so a form holds
// no more than it is valued with; its set is the one whose stretch of BookLayout::forms
// holds it.
struct BookForm {
  double floating = 0.0;  // year fraction x signed notional, over the floating claims
  double fixed = 0.0;  // their constant parts x signed notional
  std::uint32_t answer = 0;  // its place among the answers of every date it is alive on
  bool any_floating = false;
};

// A claim valued one by one: its answers start at `answer` (its own, then its script's);
// kNoAnswer for a claim never indexed, whose evaluation says so.
struct BookClaim {
  static constexpr std::size_t kNoAnswer = SIZE_MAX;
  std::uint32_t set;
  std::size_t answer;
  const ContingentClaim* claim;
};

// A netting set measured on a run date, at its own date `date`, with its forms alive then:
// the first `forms` of its own.
struct SetOnDate {
  std::uint32_t set;
  std::uint32_t date;
  std::size_t forms;
};

struct BookSet {
  std::vector<Date> dates;  // its exposure dates
  std::size_t forms_begin = 0;  // its forms in BookLayout::forms, by payment date, latest first
  std::size_t forms_end = 0;
  std::vector<std::size_t> run_dates;  // the run date of each
  const VariationMarginSimulation* margin = nullptr;  // none without variation margin
  // With a margin: per own date i before the last, the place of the remuneration answer on
  // date i; and the place of the collateral FX answer on every date, none in the base currency.
  std::vector<std::size_t> remuneration_answers;
  std::optional<std::size_t> fx_answer;
};

struct BookDate {
  std::size_t answers = 0;  // the answers the market gives on it
  std::size_t claims = 0;  // the claims valued one by one alive on it: the first ones
  std::size_t measured_begin = 0;  // its sets in `measured`
  std::size_t measured_end = 0;
};

struct BookLayout {
  std::vector<Date> dates;  // the run's, ascending
  std::vector<bool> branches;
  std::vector<BookDate> per_date;
  std::vector<SetOnDate> measured;  // by run date, then set
  std::vector<BookForm> forms;  // by set; a set's by payment date, latest first, then by first use
  std::vector<BookClaim> claims;  // by payment date, latest first; then by set and claim order
  std::vector<BookSet> sets;  // the run's, by name
  std::size_t numeraire_answer = 0;
};

// A netting set as the layout reads it.
struct BookSetInput {
  std::vector<Date> dates;  // its exposure dates, each one of the run's
  const std::vector<ContingentClaim>* claims;  // indexed into `requests`
  const VariationMarginSimulation* margin;  // indices into `requests`; null: none
};

// Where the run's request list puts its three blocks: [0, claims_begin) answered on every
// date, [claims_begin, dated_begin) the claims' by payment date, latest first, [dated_begin,
// end) each on its one date of `request_dates`.
struct RequestBlocks {
  std::size_t claims_begin = 0;
  std::size_t dated_begin = 0;
  std::size_t numeraire = 0;  // in the first block
};

// A run's requests moved into the three blocks, each block in the order it had (a scripted
// claim's requests, consecutive and of one payment date, stay together): index_of[r] is
// request r's new place.
struct OrderedRequests {
  std::vector<SimulationRequest> requests;
  std::vector<std::optional<Date>> request_dates;
  std::vector<std::size_t> index_of;
  RequestBlocks blocks;
};
// `numeraire` is the run's request of nothing, answered on every date.
OrderedRequests order_requests(std::vector<SimulationRequest> requests, std::vector<std::optional<Date>> request_dates,
                               std::size_t numeraire);

// InternalFault when the lists disagree (a set's date that is not the run's, a request
// outside its block).
BookLayout lay_out_book(std::span<const Date> dates, const std::vector<bool>& branches,
                        std::span<const BookSetInput> sets, std::span<const SimulationRequest> requests,
                        std::span<const std::optional<Date>> request_dates, const RequestBlocks& blocks);

}  // namespace corvane
