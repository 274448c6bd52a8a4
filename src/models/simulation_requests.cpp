#include "models/simulation_requests.hpp"

#include <functional>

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

}  // namespace

// The dates alone, and which parts there are: requests that differ only in their indices
// share a hash, and equality tells them apart. Hashing the indices' text as well took
// most of the time a book's merging spent on hashing.
std::size_t lookup_hash(const SimulationRequest& r) noexcept {
  HashMix h;
  h.add(r.payment_date);
  h.add(r.discount.has_value());
  if (r.discount) h.add(r.discount->date);
  h.add(r.forward_rate.has_value());
  if (r.forward_rate) {
    h.add(r.forward_rate->date);
    h.add(r.forward_rate->start);
    h.add(r.forward_rate->end);
  }
  h.add(r.fx.has_value());
  if (r.fx) {
    h.add(r.fx->date);
    h.add(r.fx->currency);
    h.add(r.fx->target);
  }
  h.add(r.spot.has_value());
  if (r.spot) h.add(r.spot->date);
  h.add(r.path_dependent.has_value());
  if (r.path_dependent) {
    for (const Date d : r.path_dependent->observation_dates) h.add(d);
  }
  return h.value();
}

}  // namespace corvane
