#include "xva/engine/exposure_sum.hpp"

#include <cmath>

namespace corvane {

void ExposureSum::reset(std::size_t n_answers, bool with_partials) {
  value_ = 0.0;
  with_partials_ = with_partials;
  weights_.assign(with_partials ? n_answers : 0, PartWeights{});
  recorded_.clear();
}

void ExposureSum::add_recorded(const Dual& value) {
  value_ += value.value();
  if (with_partials_) recorded_.push_back(value);
}

std::optional<Dual> ExposureSum::record(std::span<const SimulationResponse<Dual>> answers) {
  terms_.clear();
  const auto add_term = [this](const std::optional<Dual>& part, double weight) {
    if (part && part->has_node() && weight != 0.0) terms_.emplace_back(&*part, weight);
  };
  const std::size_t n = std::min(weights_.size(), answers.size());
  for (std::size_t m = 0; m < n; ++m) {
    const PartWeights& w = weights_[m];
    add_term(answers[m].forward_rate, w.forward);
    add_term(answers[m].discount, w.discount);
    add_term(answers[m].fx, w.fx);
  }
  for (const Dual& value : recorded_) {
    if (value.has_node()) terms_.emplace_back(&value, 1.0);
  }
  for (const auto& [part, weight] : terms_) {
    if (!std::isfinite(weight) || !std::isfinite(part->value())) return std::nullopt;
  }
  // Each term (x - x.value()) * w is exactly zero with partial w on x, so the sum keeps the
  // plain value's bits (which a sum started from +0 never makes -0) while the node carries
  // the partials; three terms and the running sum fill one node.
  Dual sum = Dual::constant(value_);
  const auto term = [](const std::pair<const Dual*, double>& t) { return (*t.first - t.first->value()) * t.second; };
  std::size_t k = 0;
  for (; k + 3 <= terms_.size(); k += 3) sum = sum + term(terms_[k]) + term(terms_[k + 1]) + term(terms_[k + 2]);
  if (terms_.size() - k == 2) {
    sum = sum + term(terms_[k]) + term(terms_[k + 1]);
  } else if (terms_.size() - k == 1) {
    sum = sum + term(terms_[k]);
  }
  return sum;
}

}  // namespace corvane
