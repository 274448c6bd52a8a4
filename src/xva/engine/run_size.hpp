// The size of an XVA run, checked before anything is allocated per exposure date: a book
// whose last payment lies millennia out, on a monthly grid, would otherwise ask for the
// values of thousands of claims on each of a hundred thousand dates, and the process would
// be killed for its memory instead of being told.
//
//   check_run_size(dates, n_paths, netting_sets, requests);  // throws before the run allocates
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "models/simulation_requests.hpp"
#include "time/date.hpp"
#include "xva/netting_set.hpp"

namespace corvane {

// Most answers a run may ask its market for across its exposure dates: a request's on every
// date of the calendar before its payment (on every date without one), and a margin
// account's remuneration and collateral FX answers on every date of its set. Each such
// answer costs every worker a few hundred bytes of terms and tape (a run asking for 2.5
// million took 5.7 GB on eight workers); a large book (thousands of claims on a ten-year
// monthly grid) asks for a few hundred thousand, a fifty-year swap on a monthly grid for
// under one. A claim's value on a date costs no memory of its own: the claims of a set on
// one answer are summed once for the run.
inline constexpr std::uint64_t kMaxDatedValues = 2'000'000;

// a * b and a + b, or UINT64_MAX where they overflow: a count that saturates is above
// every limit.
std::uint64_t saturating_product(std::uint64_t a, std::uint64_t b);
std::uint64_t saturating_sum(std::uint64_t a, std::uint64_t b);

// InvalidValue naming the exposure dates, paths, requests and margin accounts and the limit
// when the run over `dates` (ascending, those flagged in `branches` ending their sets only)
// would ask for more than kMaxDatedValues answers; `requests` are the claims' requests.
void check_run_size(std::span<const Date> dates, const std::vector<bool>& branches, std::uint64_t n_paths,
                    const NettingSets& netting_sets, std::span<const SimulationRequest> requests);

}  // namespace corvane
