/*
 * Builds the merged list in one pass, looking each request up by hash among those already merged
 * and appending it when no equal one is found. The result's index_of gets one entry per request in
 * input order, so callers can translate old indices into merged ones.
 */
#include "xva/engine/merged_requests.hpp"

#include <functional>
#include <string>
#include <unordered_map>

#include "utils/internal_fault.hpp"

namespace corvane {
namespace {

// Only a lookup key: equal requests hash equally, and equality decides.
std::size_t request_hash(const SimulationRequest& r, const std::optional<Date>& request_date) {
  const std::size_t date = request_date ? std::hash<Date>()(*request_date) : 0x51ED27u;
  const std::size_t request = lookup_hash(r);
  return request ^ (date + 0x9E3779B97F4A7C15ull + (request << 6) + (request >> 2));
}

}  // namespace

MergedRequests merge_equal_requests(std::span<const SimulationRequest> requests,
                                    std::span<const std::optional<Date>> request_dates,
                                    const std::vector<bool>& apart) {
  if (request_dates.size() != requests.size() || apart.size() != requests.size()) {
    throw InternalFault("merge_equal_requests: " + std::to_string(requests.size()) + " requests with " +
                        std::to_string(request_dates.size()) + " dates and " + std::to_string(apart.size()) +
                        " flags");
  }
  MergedRequests merged;
  merged.index_of.reserve(requests.size());
  // A multimap, since unequal requests may share a hash and each must stay findable.
  std::unordered_multimap<std::size_t, std::size_t> by_hash;
  for (std::size_t i = 0; i < requests.size(); ++i) {
    std::optional<std::size_t> found;
    std::size_t hash = 0;
    if (!apart[i]) {
      hash = request_hash(requests[i], request_dates[i]);
      const auto [first, last] = by_hash.equal_range(hash);
      for (auto it = first; it != last && !found; ++it) {
        if (merged.requests[it->second] == requests[i] && merged.request_dates[it->second] == request_dates[i]) {
          found = it->second;
        }
      }
    }
    if (!found) {
      found = merged.requests.size();
      merged.requests.push_back(requests[i]);
      merged.request_dates.push_back(request_dates[i]);
      // A request kept apart is not entered here, so no later request can find it. For A, B, A and
      // then an A kept apart, index_of is 0, 1, 0, 2.
      if (!apart[i]) by_hash.emplace(hash, *found);
    }
    merged.index_of.push_back(*found);
  }
  return merged;
}

}  // namespace corvane
