// FuzzyEvaluator: runs a compiled script on one path like the plain evaluator, but with
// the if conditions the path reaches smoothed: a comparison (a - b) > 0 becomes a
// call-spread ramp and (a - b) == 0 a butterfly tent, both with a width of 2% of the larger
// operand, and an if whose truth value p is neither practically 0 nor 1 runs both branches,
// blending the numbers it assigns as p x then + (1 - p) x else. Payments inside a branch are
// weighted by the branch's probability. The result is continuous in the market data, so its
// sensitivities see a steep ramp where the plain evaluator has a jump. A comparison the
// condition transform marked crisp, of numbers the same on every path, is decided exactly:
// its truth value is 1 or 0, as the plain evaluator's.
//
// Where the domain analysis found that a difference can sit exactly on points (a count, a
// capped value: Node::threshold_points), each point is decided as written (>= and == hold at a
// tie, > does not) and the ramp is kept off them. A difference that takes only such points is
// compared as if the comparison were written halfway between the nearest point where it fails
// and the nearest where it holds: n >= 3 for a count n as n >= 2.5, its centred ramp there no
// wider than half the gap. A blend of points is thus read as the point it is nearer, as a crisp
// path would have it, and a blended count or flag is not counted again on later dates. A
// difference spread over the paths besides has the centred window cut at the nearest points (a
// capped value ramps on the side of the cap it reaches, over half the width). With no point in
// the window the centred ramp and tent stay as they are, to the bit.
//
//   FuzzyEvaluator eval(variable_count, if_processor.level_sizes());
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "scripting/visitors/evaluator.hpp"

namespace corvane {

struct ThresholdPoints;

class FuzzyEvaluator final : public ScriptEvaluator {
 public:
  // `level_sizes`: per if-nesting level, the longest assigned-slot list of an if there
  // (IfProcessor::level_sizes); the branch buffers are sized once from it.
  FuzzyEvaluator(std::size_t variable_count, const std::vector<std::size_t>& level_sizes);

  // The truth value of a ramp or a tent over `x` of the given width: a constant outside
  // it, one tape node inside.
  static Dual c_spr(const Dual& x, double width);
  static Dual bfly(const Dual& x, double width);
  // 0 up to `from`, 1 from `to` on, a straight line between (from < to).
  static Dual ramp(const Dual& x, double from, double to);
  // 1 at 0, 0 from `left` below it and `right` above it on, straight lines between.
  static Dual tent(const Dual& x, double left, double right);

  void reset() override;

 protected:
  void visit_comparison(const Node& node) override;
  void visit_truth_literal(const Node& node) override;
  void visit_logic(const Node& node) override;
  void visit_if(const Node& node) override;
  const Dual* payment_weight() const override { return &weight_; }
  std::string empty_statistic_message(NodeKind kind) const override;

 private:
  // What a smoothed if keeps of one assigned variable per level: its number, or that it
  // held nothing yet.
  struct Saved {
    Dual number;
    bool empty = false;
  };

  // A smoothed comparison's difference a - b, and the plain values of its sides (none for a
  // comparison of one number).
  struct Difference {
    Dual x;
    std::optional<std::pair<double, double>> sides;
    // The width of the centred shape around x == 0, which most comparisons take.
    double width = 0.0;
    // The width of the centred shape around x == m: that of a - (b + m) == 0.
    double width_at(double m) const;
  };
  Difference difference_of(const Node& operand);
  // The centred ramp moved to x == m, as the comparison written there smooths, no wider than
  // `room`.
  static Dual moved_ramp(const Difference& d, double m, double room);
  // The truth value of a smoothed (a - b) > 0 or >= 0 (of kind `kind`), and of (a - b) == 0,
  // whose difference the domain analysis found can sit on `points`.
  static Dual step_truth(NodeKind kind, const ThresholdPoints& points, const Difference& d);
  static Dual equal_truth(const ThresholdPoints& points, const Difference& d);
  Dual eval_truth(const Node& node, std::string_view user);
  // One side of a smoothed difference as a number; "{user} produced no numeric value".
  Dual comparison_side(const Node& side, std::string_view user);
  void blend(const Node& node, const Dual& p);
  Saved saved_number(std::size_t slot, bool may_be_empty) const;

  Dual weight_ = Dual::constant(1.0);
  std::vector<std::vector<Saved>> saved_values_;
  std::vector<std::vector<Saved>> then_values_;
  std::size_t depth_ = 0;
};

}  // namespace corvane
