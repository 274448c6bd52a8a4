#include "scripting/evaluators/branch_trail.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>

#include "utils/internal_fault.hpp"

namespace corvane {
namespace {

// Differences that agree to this much of their sides compare the same numbers.
constexpr double kSameNumbers = 1e-12;

// Whether differences of sizes a and b, of sides of sizes scale_a and scale_b, compare the same
// numbers: alike in size, or in their share of their sides.
bool same_numbers(double a, double scale_a, double b, double scale_b) {
  if (std::fabs(a - b) <= kSameNumbers * std::fmax(scale_a, scale_b)) return true;
  return scale_a > 0.0 && scale_b > 0.0 && std::fabs(a / scale_a - b / scale_b) <= kSameNumbers;
}

}  // namespace

BranchTrail::BranchTrail(std::size_t budget) : budget_(std::max<std::size_t>(budget, 1)), limit_(budget_) {}

void BranchTrail::set_budget(std::size_t budget) {
  limit_ = std::max<std::size_t>(budget, 1);
  budget_ = limit_;
}

void BranchTrail::start_path(std::uint64_t key) {
  ways_.clear();
  forced_ = 0;
  branches_ = 0;
  drew_ = false;
  draws_.emplace(key);
}

void BranchTrail::start_branch() {
  met_ = 0;
  budget_ = limit_;
}

void BranchTrail::resume_branch(Position at) {
  if (at.met > forced_) throw InternalFault("a branch resumed past the ways it retraces");
  met_ = at.met;
  budget_ = at.budget;
}

std::size_t BranchTrail::resume_event() const {
  if (ways_.empty()) throw InternalFault("no branch to resume");
  return ways_.back().event;
}

BranchTrail::Step BranchTrail::meet(double x, double p, std::size_t event) {
  const std::size_t at = met_++;
  if (at < ways_.size()) {
    // The bits of a replayed difference are those of its first run, NaN or not.
    if (std::bit_cast<std::uint64_t>(ways_[at].x) != std::bit_cast<std::uint64_t>(x)) {
      throw InternalFault("a branch retracing its path met comparison " + std::to_string(at) +
                          " with another difference than the branch before it");
    }
  } else if (budget_ >= 2) {
    ways_.push_back({Way::Holds, false, budget_, budget_ / 2, branches_, x, event});
  } else {
    if (!draws_) throw InternalFault("a path drew a way before it started");
    ways_.push_back({Way::Drawn, draws_->uniform(0.0, 1.0) < p, budget_, budget_, branches_, x, event});
    drew_ = true;
  }
  const Split& split = ways_[at];
  budget_ = split.way_budget;
  switch (split.way) {
    case Way::Holds: return {true, false};
    case Way::Fails: return {false, false};
    case Way::Drawn: return {split.holds, true};
  }
  throw InternalFault("no way " + std::to_string(static_cast<int>(split.way)));
}

bool BranchTrail::next_branch() {
  ++branches_;
  const auto last_held =
      std::find_if(ways_.rbegin(), ways_.rend(), [](const Split& split) { return split.way == Way::Holds; });
  if (last_held == ways_.rend()) return false;
  const std::size_t used = branches_ - last_held->started;
  if (used > last_held->way_budget || used >= last_held->budget) {
    throw InternalFault("the way that holds at a split ran " + std::to_string(used) + " branches of a budget of " +
                        std::to_string(last_held->way_budget));
  }
  last_held->way = Way::Fails;
  last_held->way_budget = last_held->budget - used;
  ways_.erase(last_held.base(), ways_.end());
  forced_ = ways_.size();
  return true;
}

void DecidedComparisons::add(bool ramp, double x, double scale, bool holds) {
  decided_.push_back({ramp, x, scale, holds});
  largest_size_ = std::fmax(largest_size_, std::fabs(x));
  largest_scale_ = std::fmax(largest_scale_, scale);
  if (scale > 0.0) largest_share_ = std::fmax(largest_share_, std::fabs(x) / scale);
}

std::optional<bool> DecidedComparisons::find(bool ramp, double x, double scale) const {
  const double size = std::fabs(x);
  const bool larger_in_size = size > largest_size_ + kSameNumbers * std::fmax(scale, largest_scale_);
  const bool larger_in_share = !(scale > 0.0) || size / scale > largest_share_ + kSameNumbers;
  if (decided_.empty() || (larger_in_size && larger_in_share)) return std::nullopt;
  for (const Decided& d : decided_) {
    // A branch that put a difference on one side of 0 has it nowhere else: a tent on it fails.
    if (!ramp && d.ramp) {
      if (same_numbers(size, scale, std::fabs(d.x), d.scale)) return false;
      continue;
    }
    if (d.ramp != ramp) continue;
    if (!same_numbers(size, scale, std::fabs(d.x), d.scale)) continue;
    // A tent is the same either way round; a ramp turned round holds where the other fails.
    if (!ramp || (x > 0.0) == (d.x > 0.0)) return d.holds;
    return !d.holds;
  }
  return std::nullopt;
}

}  // namespace corvane
