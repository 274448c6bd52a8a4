/*
 * Keeps a date's sum as a plain number and puts it on the tape once, in record(). reset() comes
 * first for each date: it sizes the weights and drops the claims recorded for the previous one.
 */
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
  gradient_.reset(value_);
  bool finite = true;
  const auto add_term = [&](const std::optional<Dual>& part, double weight) {
    // Passed over before the finite test, so an unweighted part cannot void the record: fixed
    // claims leave the forward's weight at 0, and a NaN forward is then ignored.
    if (!part || !part->has_node() || weight == 0.0) return;
    finite = finite && std::isfinite(weight) && std::isfinite(part->value());
    gradient_.add(*part, weight);
  };
  const std::size_t n = std::min(weights_.size(), answers.size());
  for (std::size_t m = 0; m < n; ++m) {
    const PartWeights& w = weights_[m];
    add_term(answers[m].forward_rate, w.forward);
    add_term(answers[m].discount, w.discount);
    add_term(answers[m].fx, w.fx);
  }
  for (const Dual& value : recorded_) add_term(value, 1.0);
  if (!finite) return std::nullopt;
  return gradient_.record();
}

}  // namespace corvane
