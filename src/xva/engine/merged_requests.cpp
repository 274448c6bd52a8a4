#include "xva/engine/merged_requests.hpp"

#include <functional>
#include <string>
#include <unordered_map>

#include "utils/internal_fault.hpp"

namespace corvane {
namespace {

class HashMix {
 public:
  template <class T>
  void add(const T& x) {
    state_ ^= std::hash<T>()(x) + 0x9E3779B97F4A7C15ull + (state_ << 6) + (state_ >> 2);
  }
  template <class T>
  void add(const std::optional<T>& x) {
    add(x.has_value());
    if (x) add(*x);
  }
  std::size_t value() const { return state_; }

 private:
  std::size_t state_ = 0;
};

// Only a lookup key: equal requests hash equally, and equality decides.
std::size_t request_hash(const SimulationRequest& r, const std::optional<Date>& request_date) {
  HashMix h;
  h.add(request_date);
  h.add(r.payment_date);
  if (r.discount) {
    h.add(r.discount->index);
    h.add(r.discount->date);
  }
  if (r.forward_rate) {
    h.add(r.forward_rate->index);
    h.add(r.forward_rate->date);
    h.add(r.forward_rate->start);
    h.add(r.forward_rate->end);
  }
  if (r.fx) {
    h.add(r.fx->date);
    h.add(r.fx->currency);
    h.add(r.fx->target);
  }
  if (r.spot) {
    h.add(r.spot->index);
    h.add(r.spot->date);
  }
  if (r.path_dependent) {
    h.add(r.path_dependent->index);
    for (const Date d : r.path_dependent->observation_dates) h.add(d);
  }
  return h.value();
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
      if (!apart[i]) by_hash.emplace(hash, *found);
    }
    merged.index_of.push_back(*found);
  }
  return merged;
}

}  // namespace corvane
