// ExposureSum: one netting set's value on one exposure date, summed over its claims. The
// value is the plain sum in the order things are added: claim by claim, the same bits as
// adding the claims' values one by one, or an answer's linear claims at once. For the tape, the partials of the claims of linear form are gathered per answer part
// in plain numbers and the sum is recorded as one node on the date's answers instead of a
// node per claim: a book of thousands of claims on a few dozen answers then records one
// node per date, and a path's tape stays small enough to be swept from cache.
//
//   ExposureSum sum;  sum.reset(answers.size(), true);
//   sum.add_linear(*claim.linear_form(), answers[m], m);  sum.add_recorded(other_value);
//   std::optional<Dual> exposure = sum.record(answers);
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "ad/dual.hpp"
#include "ad/recorded_gradient.hpp"
#include "models/market_model.hpp"
#include "xva/contingent_claim.hpp"

namespace corvane {

class ExposureSum {
 public:
  // Empties the sum for a date whose answer list has `n_answers` entries; partials are
  // gathered only when `with_partials`.
  void reset(std::size_t n_answers, bool with_partials);
  // A claim of linear form valued on answer m (below the reset's n_answers).
  void add_linear(const ContingentClaim::LinearForm& form, const SimulationResponse<Dual>& answer, std::size_t m) {
    const double forward = answer.forward_rate ? answer.forward_rate->value() : 0.0;
    const double discount = answer.discount ? answer.discount->value() : 1.0;
    const double fx = answer.fx ? answer.fx->value() : 1.0;
    const double base = form.floating ? (forward + form.amount) * form.year_fraction : form.amount;
    value_ += base * discount * fx * form.signed_notional;
    if (!with_partials_) return;
    PartWeights& w = weights_[m];
    if (form.floating) w.forward += form.year_fraction * discount * fx * form.signed_notional;
    w.discount += base * fx * form.signed_notional;
    w.fx += base * discount * form.signed_notional;
  }
  // Every linear claim on answer m at once, summed beforehand: `floating` is the sum of
  // year fraction x signed notional over the floating ones (when `any_floating`), `fixed`
  // that of their constant parts (amount, times the year fraction when floating). The
  // value is the same as the claims' one by one up to rounding; a caller adding claims of
  // several answers this way fixes the order, so the bits follow from the book alone.
  void add_answer(bool any_floating, double floating, double fixed, const SimulationResponse<Dual>& answer,
                  std::size_t m) {
    const double forward = answer.forward_rate ? answer.forward_rate->value() : 0.0;
    const double discount = answer.discount ? answer.discount->value() : 1.0;
    const double fx = answer.fx ? answer.fx->value() : 1.0;
    // Fixed claims alone do not read the forward, not even a NaN one.
    const double base = any_floating ? floating * forward + fixed : fixed;
    value_ += base * discount * fx;
    if (!with_partials_) return;
    PartWeights& w = weights_[m];
    if (any_floating) w.forward += floating * discount * fx;
    w.discount += base * fx;
    w.fx += base * discount;
  }
  // A claim valued on the tape; it joins the sum with partial one.
  void add_recorded(const Dual& value);
  double value() const { return value_; }
  // value() as a number on the calling thread's tape, with the gathered partials on the
  // answers' parts and on the recorded values. None when a partial or the value of a part
  // it reaches is not finite: the zero-valued terms that carry the partials would then
  // change the value, and the caller sums that date's claims on the tape instead.
  std::optional<Dual> record(std::span<const SimulationResponse<Dual>> answers);

 private:
  struct PartWeights {
    double forward = 0.0;
    double discount = 0.0;
    double fx = 0.0;
  };

  double value_ = 0.0;
  bool with_partials_ = false;
  std::vector<PartWeights> weights_;  // per answer
  std::vector<Dual> recorded_;
  RecordedGradient gradient_;  // scratch of record()
};

}  // namespace corvane
