// MergedRequests: a run's request list with equal requests answered once. Trades on the
// same schedules ask for the same forward rates and discount factors over and over (a book
// of swaps started on the same dates, several netting sets margined on one curve); merged,
// a path answers each of them once and every claim reads the shared answer.
//
//   const MergedRequests merged = merge_equal_requests(requests, dates, apart);
//   claim.set_request_offset(merged.index_of[*claim.request_offset()]);
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "models/simulation_requests.hpp"
#include "time/date.hpp"

namespace corvane {

struct MergedRequests {
  // Each distinct (request, request date) once, in the order of first appearance.
  std::vector<SimulationRequest> requests;
  std::vector<std::optional<Date>> request_dates;
  // Per request given: its index in `requests`.
  std::vector<std::size_t> index_of;
};

// `apart[i]` keeps request i out of any merge, neither merged into an earlier one nor
// receiving a later one: a scripted claim reads its answers as one run of consecutive
// slots, which must stay together. InternalFault when the lists differ in length.
MergedRequests merge_equal_requests(std::span<const SimulationRequest> requests,
                                    std::span<const std::optional<Date>> request_dates,
                                    const std::vector<bool>& apart);

}  // namespace corvane
