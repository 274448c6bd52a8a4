// BootstrappedCurve: a yield curve while it is being solved and once it is solved, over
// plain numbers: discount factors at pillar times (0 and one per calibration instrument),
// interpolated with extrapolation always on. A solved curve also carries its AD outputs:
// the quotes it depends on, their labels, its discount factors chained to them and the
// matrix of their sensitivities.
//
//   BootstrappedCurve trial = make_trial_curve(times, candidate, MarketIndexKind::SOFR, ref, Interpolator::LogLinear, DayCounter::Actual365);
//   double df = trial.discount_factor(Date(2026, 1, 15));
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "ad/dual.hpp"
#include "indices/market_index.hpp"
#include "math/interpolation/interpolator.hpp"
#include "rates/rate_definition.hpp"
#include "time/date.hpp"
#include "time/day_counter.hpp"

namespace corvane {

// The discount factors read from a trial curve, by date. The legs of a curve's
// instruments pay and accrue on largely the same dates, so most queries of an evaluation
// repeat one already answered. Each entry also keeps the first of the two nodes its
// factor was interpolated from (linear and log-linear curves read no others), so that
// one memo serves every column of a finite-difference Jacobian: with a moved node set,
// the entries read from it are not answered from the table, and all others hold for the
// moved curve too. The factors read from the moved node are kept apart, for the current
// value of that node only. A full table stops recording; it never answers a date it does
// not hold.
class DiscountFactorMemo {
 public:
  // A factor that depends on every node (a spline).
  static constexpr std::size_t kEveryNode = static_cast<std::size_t>(-1);
  struct Entry {
    double time;
    double discount_factor;
    std::size_t first_node;
  };
  DiscountFactorMemo();
  // Inline: a bootstrap asks several times per coupon and evaluation.
  const Entry* find(Date date) const noexcept {
    for (std::size_t i = home(date);; i = (i + 1) & (kSlots - 1)) {
      const Slot& slot = slots_[i];
      if (!slot.used) break;
      if (slot.date == date.days_since_epoch()) {
        if (!reads_moved_node(slot.entry)) return &slot.entry;
        break;
      }
    }
    return find_moved(date);
  }
  void insert(Date date, Entry entry) noexcept;
  // The node that differs from the curve the table was filled from, or kEveryNode for
  // none. Setting it (again) forgets the factors read from the node's previous value.
  void set_moved_node(std::size_t node) noexcept {
    moved_node_ = node;
    moved_entries_.clear();
  }

 private:
  struct Slot {
    std::int32_t date = 0;
    bool used = false;
    Entry entry{};
  };
  static constexpr std::size_t kSlots = 512;
  // Fibonacci hashing of the day number: consecutive dates land far apart.
  static std::size_t home(Date date) noexcept {
    const auto key = static_cast<std::uint32_t>(date.days_since_epoch());
    return static_cast<std::size_t>((key * 2654435769u) >> 23) & (kSlots - 1);
  }
  bool reads_moved_node(const Entry& entry) const noexcept {
    if (moved_node_ == kEveryNode) return false;
    return entry.first_node == kEveryNode || entry.first_node == moved_node_ || entry.first_node + 1 == moved_node_;
  }
  // A column moves two segments of the curve, which few dates fall in.
  static constexpr std::size_t kMovedEntries = 64;
  const Entry* find_moved(Date date) const noexcept;
  std::vector<Slot> slots_;
  std::size_t used_ = 0;
  std::size_t moved_node_ = kEveryNode;
  std::vector<std::pair<std::int32_t, Entry>> moved_entries_;
};

struct BootstrappedCurve {
  // 0 (the reference date), then the year fraction to each instrument's pillar date under
  // `day_counter`, in instrument order (non-decreasing).
  std::vector<double> times;
  // 1, then one per time after the first.
  std::vector<double> discount_factors;
  // Set on a solved curve only: the AD inputs it depends on (its own quotes first), one
  // label per input, the discount factors as AD numbers chained to the inputs, and the
  // sensitivities of each discount factor after the first to each input.
  std::optional<std::vector<Dual>> pillar_values;
  std::optional<std::vector<std::string>> pillar_labels;
  std::optional<std::vector<Dual>> output_discount_factors;
  std::optional<std::vector<std::vector<double>>> ift_sensitivities;
  MarketIndex market_index;
  Date reference_date;
  Interpolator interpolator = Interpolator::LogLinear;
  DayCounter day_counter;
  // Set by make_trial_curve when the nodes passed the interpolator's checks, so that the
  // thousands of queries of a solve do not each re-check every node. Code that edits the
  // nodes afterwards keeps them finite, positive and increasing, or clears the flag.
  bool nodes_checked = false;
  // When set (one entry per node), every discount_factor query marks the nodes its factor
  // is interpolated from, all of them on a spline: how the solver learns which pillars an
  // instrument reads. Not owned.
  std::vector<std::uint8_t>* nodes_read = nullptr;
  // When set, queries are answered from it and recorded in it. Only for curves whose
  // nodes equal those the memo was filled from, except its moved node. Not owned.
  DiscountFactorMemo* memo = nullptr;

  // Interpolated at the year fraction from the reference date (negative before it), with
  // extrapolation on; interpolator errors pass through.
  double discount_factor(Date date) const;
  // The rate under `rate_definition` implied by DF(start) / DF(end) over the year fraction
  // of the rate definition's day counter; InterestRate::implied_rate's errors pass through.
  double forward_rate(Date start, Date end, const RateDefinition& rate_definition) const;

  // InvalidValue "Pillar values not set" on a curve that is not solved.
  const std::vector<Dual>& get_pillar_values() const;
  // InvalidValue "Output discount factors not set" on a curve that is not solved.
  const std::vector<Dual>& get_output_discount_factors() const;

  // The first of the nodes the factor at time t is interpolated from, as a memo entry
  // records it.
  std::size_t first_node_read(double t) const;
  void mark_nodes_read(std::size_t first_node) const;

  [[nodiscard]] BootstrappedCurve with_pillar_labels(std::vector<std::string> labels) &&;
  [[nodiscard]] BootstrappedCurve with_ift_sensitivities(std::vector<std::vector<double>> sensitivities) &&;
};

// The trial curve of a candidate: discount factors 1 then the candidate, the pillar times
// copied (one more than the candidate), the outputs absent. The candidate is not checked:
// the solver proposes only finite positive values. A size mismatch is an InternalFault.
BootstrappedCurve make_trial_curve(const std::vector<double>& pillar_times, std::span<const double> candidate,
                                   const MarketIndex& index, Date reference_date, Interpolator interpolator,
                                   DayCounter day_counter);

}  // namespace corvane
