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

std::size_t lookup_hash(const SimulationRequest& r) noexcept {
  HashMix h;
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

}  // namespace corvane
