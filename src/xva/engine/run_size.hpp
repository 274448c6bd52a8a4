// The size of an XVA run, checked before anything is allocated per exposure date and before
// any path: a book whose last payment lies millennia out, on a monthly grid, would otherwise
// ask for the values of thousands of claims on each of a hundred thousand dates, and the
// process would be killed for its memory instead of being told; a path count mistyped by a
// few digits (10**12, 2**62) would run for ever.
//
//   check_run_size(dates, branches, n_paths, requests, {margined_sets, margined_dates});
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "models/simulation_requests.hpp"
#include "time/date.hpp"

namespace corvane {

// Most answers a run may ask its market for on one path: the numeraire on every date, a
// request's on every date of the calendar before its payment (on every date without one),
// and two on each of a margined set's own dates (its collateral's remuneration and FX rate,
// counted per set, as each set's account reads them, though the sets share the answers).
// Each such answer costs every worker a few hundred bytes of terms and tape (a run asking
// for 2.5 million took 5.7 GB on eight workers); a large book (thousands of claims on a
// ten-year monthly grid) asks for a few hundred thousand, a fifty-year swap on a monthly
// grid for under one. A claim's value on a date costs no memory of its own: the claims of a
// set on one answer are summed once for the run.
inline constexpr std::uint64_t kMaxDatedValues = 2'000'000;

// Most answers a run may ask for over all its paths: the paths times the answers of one.
// An answer costs a path some tens of nanoseconds of one CPU, all it does with it included
// (80 in a book of 1,000 swaps, each its own netting set and margined, with sensitivities),
// so a run at the limit takes about a day of one CPU. A desk's runs sit far below: that book
// asks for about 298,000 answers a path, 2.4e9 on 8,192 paths, and a book at the answers'
// limit has room for 500,000 paths; a path count off by a few digits is refused.
inline constexpr std::uint64_t kMaxRunWork = 1'000'000'000'000;

// a * b and a + b, or UINT64_MAX where they overflow: a count that saturates is above
// every limit.
std::uint64_t saturating_product(std::uint64_t a, std::uint64_t b);
std::uint64_t saturating_sum(std::uint64_t a, std::uint64_t b);

// The run's margined netting sets and their own exposure dates in all.
struct MarginedSize {
  std::uint64_t sets = 0;
  std::uint64_t dates = 0;
};

// InvalidValue naming the netting sets and their exposure dates, counted as far as
// `dates` (saturating), when those alone pass kMaxDatedValues: the sets' dates are laid out
// only below it, so a book whose last payment lies millennia out, on a daily calendar, is
// told before its dates are.
void check_exposure_date_count(std::uint64_t dates, std::size_t netting_sets);

// The answers one path of the run over `dates` (ascending, those flagged in `branches`
// ending their sets only) asks for, saturating; `requests` are the claims' requests.
std::uint64_t answers_per_path(std::span<const Date> dates, const std::vector<bool>& branches,
                               std::span<const SimulationRequest> requests, const MarginedSize& margined);

// InvalidValue naming the exposure dates, paths, requests and margin accounts and the limit
// when a path would ask for more than kMaxDatedValues answers; then InvalidValue naming the
// paths, the answers of a path and the limit when all the paths would ask for more than
// kMaxRunWork. Each says what to cut.
void check_run_size(std::span<const Date> dates, const std::vector<bool>& branches, std::uint64_t n_paths,
                    std::span<const SimulationRequest> requests, const MarginedSize& margined);

}  // namespace corvane
