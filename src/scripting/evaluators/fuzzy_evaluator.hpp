// FuzzyEvaluator: runs a compiled script on one path like the plain evaluator, but smooths the
// comparisons of numbers that move continuously with the market (scripting/evaluators/smoothing.hpp):
// (a - b) > 0 becomes a ramp and (a - b) == 0 a tent over a - b. Every other comparison (a count, a
// flag, a constant, a number the same on every path: the condition transform marks them crisp) is
// decided as written, as the plain evaluator does; so is a tie, a difference that is only the
// rounding of its sides, and a difference the domain analysis found constant (Node::fixed_difference).
//
// A comparison whose truth p lies strictly between its certainty thresholds splits the path into
// two branches: on one the comparison holds, under the weight w p, on the other it does not, under
// w (1 - p), and each goes on through the rest of the event and every later event with its own
// variables. A min or max that splits (Node::splits) does the same on whether its first argument is
// the one it gives. A branch decides a comparison once (DecidedComparisons). The path's final value
// of a variable is the weighted sum of its branches' values; payments carry their branch's weight.
// So a note redeems once on every branch, a count is a whole number, and the weights, tape nodes,
// carry the sensitivities through p.
//
// Only an if whose assignments reach a decision splits (IfData::splits, written by
// scripting/passes/splitting_ifs.hpp); any other runs both branches and blends the numbers they
// assign as p x then + (1 - p) x else, which is their weighted sum.
//
// The branches run one after another along the ways BranchTrail keeps
// (scripting/evaluators/branch_trail.hpp): off the tape each from the start of the event where it
// parts from the branch before it, whose state there the evaluator keeps; on the tape, whose nodes
// a branch's numbers hold, from the path's start. Past its branch budget a path takes the way of a further
// uncertain comparison at random with its probability, from the path's own stream
// (set_path_key), which drawn_event() reports. With set_result_sweep the adjoint of one variable is
// swept as each branch ends and the branch's nodes rewound, so a path's tape holds one branch at a
// time. The operations of all the branches count against the path's limit.
//
//   FuzzyEvaluator eval(variable_count, if_processor.level_sizes(), ramp_scale(read_dates));
#pragma once

#include <cstddef>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "scripting/evaluators/branch_trail.hpp"
#include "scripting/evaluators/evaluator.hpp"

namespace corvane {

class TapeStretches;

class FuzzyEvaluator final : public ScriptEvaluator {
 public:
  static constexpr std::size_t kMaxBranches = 256;

  // `level_sizes`: per if-nesting level, the longest assigned-slot list of an if there
  // (IfProcessor::level_sizes); the blend buffers are sized once from it. `ramp_scale`: the
  // script's ramp width scale (scripting/evaluators/smoothing.hpp).
  FuzzyEvaluator(std::size_t variable_count, const std::vector<std::size_t>& level_sizes, double ramp_scale = 1.0);

  // At most `limit` branches a path, at least 1 (1 draws the way of every uncertain comparison of a
  // splitting if).
  void set_branch_limit(std::size_t limit) { trail_.set_budget(limit); }
  // The key of the path's stream of draws: the same key, the same draws. Kept through reset().
  void set_path_key(std::uint64_t key) { path_key_ = key; }
  // When the tape records and the path splits: the number `slot` holds at each branch's end, times
  // the branch's weight and `weight`, swept back to where the run began, and the branch's nodes
  // rewound. The variables then hold plain numbers. None by default; kept through reset().
  void set_result_sweep(std::optional<std::size_t> slot, double weight) {
    sweep_slot_ = slot;
    sweep_weight_ = weight;
  }
  // Whether the script may split a path at all (an if or a min or max that splits): where it may
  // not, the state at each event's start is not kept. True by default.
  void set_may_split(bool may_split) { may_split_ = may_split; }

  // Every branch of the path, as above; the variables are then the branches' weighted sums.
  void run_events(const EventStream& events, const std::vector<std::string>& variable_names) override;
  void reset() override;

  // The branches the last run held (while it runs, those it has run and the one running), and the
  // earliest event at which one of them drew a way.
  std::size_t branches_run() const override { return trail_.branches_run() + (running_ ? 1 : 0); }
  std::optional<std::size_t> drawn_event() const override { return drawn_event_; }
  bool swept_branches() const override { return swept_; }

 protected:
  void visit_comparison(const Node& node) override;
  void visit_logic(const Node& node) override;
  void visit_if(const Node& node) override;
  bool take_first(const Node& node, const Dual& a, const Dual& b) override;
  void begin_event(std::size_t event) override;
  const Dual* payment_weight() const override { return &weight_; }
  std::string empty_statistic_message(NodeKind kind) const override;

 private:
  // What a smoothed if keeps of one assigned variable per level: its number, or that it held
  // nothing yet, or the flag it held.
  struct Saved {
    Dual number;
    bool empty = false;
    std::optional<bool> flag;
  };
  // A smoothed comparison's difference a - b (Node's smoothed_difference), the plain values of its
  // sides, and its ramp's width; for a comparison of another shape, its first operand's number.
  struct Difference {
    Dual x;
    std::optional<std::pair<double, double>> sides;
    double width = 0.0;
    double scale() const { return sides ? std::fmax(std::fabs(sides->first), std::fabs(sides->second)) : 0.0; }
  };
  Difference difference_of(const Node& comparison);
  // One side of a smoothed difference as a number; "{user} produced no numeric value".
  Dual comparison_side(const Node& side, std::string_view user);
  // The truth pushed for a smoothed comparison of kind `kind`.
  Dual smoothed_truth(const Node& node, const Difference& d);
  // What the branch makes of an uncertain truth p of a ramp (a tent where `ramp` is false) over x:
  // its earlier decision on the same numbers, 0 or 1 beyond the certainty thresholds, 0 or 1 where
  // it splits or draws, p itself where it blends.
  Dual settle(const Dual& p, bool ramp, const Dual& x, double scale);
  // The way the branch takes at an uncertain truth p over x: the weight follows a split.
  bool take_way(const Dual& p, double x);
  // What every branch of a path starts from: weight 1, no decisions.
  void start_branch();
  // A condition's truth: a smoothed truth value, or a flag read as 0 or 1.
  Dual eval_truth(const Node& node, std::string_view user);
  void blend(const Node& node, const Dual& p);
  Saved saved_number(std::size_t slot, bool may_be_empty) const;
  // What this branch adds to the path's values; `branches`, where they are swept one by one.
  void add_branch(const TapeStretches* branches);
  // The path's values from the branches' sums.
  void take_branch_sums();

  Dual weight_ = Dual::constant(1.0);
  double ramp_scale_ = 1.0;
  std::vector<std::vector<Saved>> saved_values_;
  std::vector<std::vector<Saved>> then_values_;
  std::size_t depth_ = 0;

  BranchTrail trail_{kMaxBranches};
  DecidedComparisons decided_;
  std::uint64_t path_key_ = 0;
  // Set while the condition of an if that splits is evaluated.
  bool splitting_ = false;
  // Set while a moot operand is evaluated: the second of an and or an or that its first decided.
  // Nothing there splits: neither branch would differ.
  bool moot_ = false;
  std::optional<std::size_t> drawn_event_;

  // What a branch stood at as each event began: where a later branch that parts from it in that
  // event resumes. Kept off the tape only, where numbers are plain.
  struct Checkpoint {
    std::vector<Value> variables;
    Dual weight;
    DecidedComparisons decided;
    BranchTrail::Position trail;
  };
  std::vector<Checkpoint> checkpoints_;
  bool may_split_ = true;
  bool checkpointing_ = false;
  // The event a resumed branch starts at, whose checkpoint it was made from.
  std::optional<std::size_t> resumed_at_;
  void resume_from(std::size_t event);

  std::optional<std::size_t> sweep_slot_;
  double sweep_weight_ = 0.0;
  bool swept_ = false;
  bool running_ = false;
  // The branches' weighted sums by slot: numbers (recorded, or plain where the branches were
  // swept), and the one other value all branches held.
  struct BranchSum {
    std::optional<Dual> number;
    double plain = 0.0;
    std::optional<Value> other;
    bool mixed = false;
  };
  std::vector<BranchSum> sums_;
};

}  // namespace corvane
