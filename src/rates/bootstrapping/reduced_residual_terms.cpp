/*
 * Numbers the trial-curve dates that swap terms read, keeps one interpolated discount factor per
 * date, and prices the terms from those factors. Terms are added first, which fills the date table
 * and the per-node date lists; set_nodes must follow the last add, because a newly numbered date
 * has no factor until then. A column then moves one node, reads term values and restores the node.
 * Both value and residual price through flow, and a refusal there tells the caller to price the
 * instrument itself.
 */
#include "rates/bootstrapping/reduced_residual_terms.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "instruments/cashflows/floating_rate_coupon.hpp"
#include "math/internal/interpolation_nodes.hpp"
#include "utils/internal_fault.hpp"

namespace corvane {
namespace {

bool finite_and_positive(double discount_factor) { return std::isfinite(discount_factor) && discount_factor > 0.0; }

}  // namespace

ReducedResidualTerms::ReducedResidualTerms(const BootstrappedCurve& trial, std::size_t expected_terms)
    : times_(trial.times),
      reference_date_(trial.reference_date),
      day_counter_(trial.day_counter),
      interpolator_(trial.interpolator),
      dates_next_to_node_(trial.times.size()) {
  // Each date is tied to a segment between nodes first and first + 1, so a single node would leave
  // nothing to interpolate on.
  if (interpolator_ == Interpolator::CubicSpline || times_.size() < 2) {
    throw InternalFault("reduced residual terms need a linear or log-linear curve of two nodes or more");
  }
  terms_.reserve(expected_terms);
  // At most three dates a term, at most half full.
  std::size_t slots = 64;
  while (slots < 6 * expected_terms) slots *= 2;
  // The slot count stays a power of two so that size - 1 works as a probe mask. Twenty expected
  // terms need 120 slots and get 128, which holds their 60 possible dates at under half full.
  date_slots_.assign(slots, DateSlot{0, kAbsent});
}

// Finds the date's number or assigns the next one, probing linearly from the hashed slot. Slots
// are not emptied again, so the first empty one proves the date is new.
std::uint32_t ReducedResidualTerms::trial_date_number(Date date) {
  const auto day = date.days_since_epoch();
  const std::size_t mask = date_slots_.size() - 1;
  // Fibonacci hashing of the day number: consecutive dates land far apart.
  for (std::size_t i = (static_cast<std::uint32_t>(day) * 2654435769u) & mask;; i = (i + 1) & mask) {
    DateSlot& slot = date_slots_[i];
    if (slot.number != kAbsent && slot.day == day) return slot.number;
    if (slot.number != kAbsent) continue;
    // Checked before inserting: 64 slots accept a 32nd date and refuse a 33rd. The empty slots
    // this preserves are what ends the probe loop.
    if (2 * (trial_times_.size() + 1) > date_slots_.size()) {
      throw InternalFault("reduced residual terms read more dates than they were sized for");
    }
    // The year fraction and segment BootstrappedCurve::discount_factor finds for the date.
    const double t = day_counter_.year_fraction(reference_date_, date);
    const std::size_t first = linear_segment(insertion_index(t, std::span<const double>(times_)), times_.size()).a;
    const auto number = static_cast<std::uint32_t>(trial_times_.size());
    trial_times_.push_back(t);
    trial_first_nodes_.push_back(static_cast<std::uint32_t>(first));
    // Listed under both ends of its segment, since moving either one changes the factor.
    dates_next_to_node_[first].push_back(number);
    dates_next_to_node_[first + 1].push_back(number);
    slot = {day, number};
    return number;
  }
}

ReducedResidualTerms::Factor ReducedResidualTerms::factor(const ReducedResidualTerm::Read& read,
                                                          const BootstrappedCurve& trial) {
  // The curve is recognised by address, so the trial passed here must be the very object the
  // reduced term points to.
  if (read.curve != &trial) return {kOffTrial, read.curve->discount_factor(read.date)};
  return {trial_date_number(read.date), 0.0};
}

void ReducedResidualTerms::add(std::size_t row, std::size_t term, const ReducedResidualTerm& reduced,
                               const BootstrappedCurve& trial) {
  if (term_numbers_.size() <= row) term_numbers_.resize(row + 1);
  std::vector<std::uint32_t>& numbers = term_numbers_[row];
  if (numbers.size() <= term) numbers.resize(term + 1, kAbsent);
  const bool ratio = reduced.kind == ReducedResidualTerm::Kind::DiscountRatio;
  if (reduced.leg > 1) throw InternalFault("a swap residual has two legs");
  Term added{reduced.kind, static_cast<std::uint8_t>(reduced.leg), reduced.amount, factor(reduced.payment, trial), {},
             {}, reduced.coupon, reduced.accrual_fraction};
  if (ratio) {
    added.start = factor(reduced.start, trial);
    added.end = factor(reduced.end, trial);
  }
  // Recorded only after the factors are found, so a term whose pricing throws stays absent.
  numbers[term] = static_cast<std::uint32_t>(terms_.size());
  terms_.push_back(added);
}

bool ReducedResidualTerms::contains(std::size_t row, std::size_t term) const noexcept {
  return row < term_numbers_.size() && term < term_numbers_[row].size() && term_numbers_[row][term] != kAbsent;
}

// Indexes without checks: the term must have been added, and `read` must cover every node.
void ReducedResidualTerms::mark_nodes_read(std::size_t row, std::size_t term, std::vector<std::uint8_t>& read) const {
  const Term& t = terms_[term_numbers_[row][term]];
  const auto mark = [&](const Factor& factor) {
    if (factor.trial_date == kOffTrial) return;
    const std::size_t first = trial_first_nodes_[factor.trial_date];
    read[first] = 1;
    read[first + 1] = 1;
  };
  mark(t.payment);
  if (t.kind == ReducedResidualTerm::Kind::DiscountRatio) {
    mark(t.start);
    mark(t.end);
  }
}

// Reads nodes_, so a node must be changed before its dates are recomputed.
double ReducedResidualTerms::interpolated(std::size_t trial_date) const {
  return interpolate_on_checked_nodes<double>(interpolator_, trial_times_[trial_date], times_, nodes_, true);
}

void ReducedResidualTerms::set_nodes(std::span<const double> discount_factors) {
  if (discount_factors.size() != times_.size()) {
    throw InternalFault("reduced residual terms over " + std::to_string(times_.size()) + " nodes given " +
                        std::to_string(discount_factors.size()) + " factors");
  }
  // The Jacobian at a point follows the residuals there: the factors stand, unless a
  // column was left moved (by an error).
  if (factors_.size() == trial_times_.size() && set_nodes_.size() == discount_factors.size() &&
      std::memcmp(set_nodes_.data(), discount_factors.data(), discount_factors.size_bytes()) == 0 &&
      std::memcmp(nodes_.data(), discount_factors.data(), discount_factors.size_bytes()) == 0) {
    // Both copies matched bit for bit, so no node is still moved and the cached factors are
    // current.
    return;
  }
  nodes_.assign(discount_factors.begin(), discount_factors.end());
  set_nodes_ = nodes_;
  factors_.resize(trial_times_.size());
  for (std::size_t d = 0; d < trial_times_.size(); ++d) factors_[d] = interpolated(d);
  set_factors_ = factors_;
}

// Node 3, for example, touches the dates on segments 2-3 and 3-4 and leaves other factors alone.
void ReducedResidualTerms::move_node(std::size_t node, double discount_factor) {
  nodes_[node] = discount_factor;
  for (const std::uint32_t d : dates_next_to_node_[node]) factors_[d] = interpolated(d);
}

// Copies the saved factors back instead of interpolating again. This is exact only with one node
// moved at a time: restoring node 3 while node 4 is still moved would also reset the dates between
// them.
void ReducedResidualTerms::restore_node(std::size_t node) {
  nodes_[node] = set_nodes_[node];
  for (const std::uint32_t d : dates_next_to_node_[node]) factors_[d] = set_factors_[d];
}

bool ReducedResidualTerms::flow(const Term& t, Flow& flow) const {
  const double payment = factor_value(t.payment);
  if (t.kind == ReducedResidualTerm::Kind::SignedAmount) {
    flow = {t.amount, payment, 0.0};
    // The zero rate is a placeholder; residual sets a coupon's rate for DiscountRatio terms only.
    return true;
  }
  const double start = factor_value(t.start);
  const double end = factor_value(t.end);
  // Tested before the ratio is formed, so a bad factor never reaches the rate formula. The payment
  // factor is not tested.
  if (!finite_and_positive(start) || !finite_and_positive(end)) return false;
  const double rate = FloatingRateCoupon<double>::discount_ratio_rate(start, end, t.accrual_fraction);
  if (!std::isfinite(rate)) return false;
  flow = {t.amount * t.coupon->amount_at_rate(rate), payment, rate};
  return true;
}

// Leaves the coupon's rate untouched, unlike residual, and writes the output only on success.
bool ReducedResidualTerms::value(std::size_t row, std::size_t term, double& value) const {
  if (!contains(row, term)) return false;
  Flow f;
  if (!flow(terms_[term_numbers_[row][term]], f)) return false;
  value = f.amount * f.discount_factor;
  return true;
}

std::optional<double> ReducedResidualTerms::residual(std::size_t row, std::size_t term_count) const {
  if (term_count == 0 || row >= term_numbers_.size() || term_numbers_[row].size() != term_count) return std::nullopt;
  const std::vector<std::uint32_t>& numbers = term_numbers_[row];
  // The row is as long as its highest added term, so the size test alone misses gaps: adding only
  // term 4 gives length 5 with four absent entries.
  if (std::find(numbers.begin(), numbers.end(), kAbsent) != numbers.end()) return std::nullopt;
  // Terms in cash-flow order, leg 0's first: the coupons' rates are set in the order the
  // instrument's own evaluation sets them, which a failing row falls back to and which
  // stops at the same coupon.
  double pv[2] = {0.0, 0.0};
  for (const std::uint32_t number : numbers) {
    const Term& t = terms_[number];
    Flow f;
    if (!flow(t, f)) return std::nullopt;
    if (t.kind == ReducedResidualTerm::Kind::DiscountRatio) t.coupon->set_fixing(f.rate);
    // Amounts 2 and 3 at factors 0.9 and 0.8 bring leg 0 to 4.2; an amount of -5 at 0.8 brings leg
    // 1 to -4, for a residual of 0.2. Separate leg sums keep the rounding of the full evaluation.
    pv[t.leg] = std::fma(f.amount, f.discount_factor, pv[t.leg]);
  }
  return pv[0] + pv[1];
}

}  // namespace corvane
