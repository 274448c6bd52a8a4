// FuzzyEvaluator: runs a compiled script on one path like the plain evaluator, but smooths the
// comparisons of numbers that move continuously with the market: (a - b) > 0 becomes a
// call-spread ramp and (a - b) == 0 a butterfly tent, both 2 % of the larger side wide. Every
// other comparison (a count, a flag, a constant, a number the same on every path: the
// condition transform marks them crisp) is decided as written, as the plain evaluator does.
//
// A comparison whose truth p lies strictly between its certainty thresholds splits the path
// into two branches: on one the comparison holds, under the weight w p, on the other it does
// not, under w (1 - p), and each goes on through the rest of the event and every later event
// with its own variables. A branch decides a comparison once: the same comparison of the same
// numbers met again on it (a fixing recounted by a loop at every event, a condition written
// twice) takes the decision the branch took. The path's final value of a variable is the
// weighted sum of its branches' values; payments carry their branch's weight. So a note
// redeems once on every branch, a count is a whole number, and the weights, tape nodes, carry
// the sensitivities through p.
//
// Only an if whose assignments reach a decision splits (IfData::splits, written by
// scripting/passes/splitting_ifs.hpp); any other runs both branches and blends the numbers
// they assign as p x then + (1 - p) x else, which is their weighted sum.
//
// The branches are run one after another, each from the path's start with the decisions of
// the branches before it forced up to where it parts from them (payments before that point
// were counted by those branches already). A path that never splits runs once. A path holds
// at most kMaxBranches branches: past that an uncertain comparison keeps its smoothed truth,
// and its if blends even where what it assigns reaches a decision, which blended_event()
// reports. The operations of all the branches count against the path's limit.
//
// A comparison the domain analysis shaped (Node::difference_shape) ramps on what it found: a
// difference constant on every path is decided as written, and a capped number compared at
// its cap ramps on what was capped (the margin its min or max stored), centred.
//
//   FuzzyEvaluator eval(variable_count, if_processor.level_sizes(), domains.margin_count());
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "scripting/evaluators/evaluator.hpp"

namespace corvane {

struct DifferenceShape;

class FuzzyEvaluator final : public ScriptEvaluator {
 public:
  static constexpr std::size_t kMaxBranches = 256;

  // `level_sizes`: per if-nesting level, the longest assigned-slot list of an if there
  // (IfProcessor::level_sizes); the blend buffers are sized once from it. `margin_count`:
  // the margin slots the domain analysis gave out.
  FuzzyEvaluator(std::size_t variable_count, const std::vector<std::size_t>& level_sizes,
                 std::size_t margin_count = 0);

  // The truth value of a ramp or a tent over `x` of the given width: a constant outside
  // it, one tape node inside.
  static Dual c_spr(const Dual& x, double width);
  static Dual bfly(const Dual& x, double width);

  // At most `limit` branches a path, at least 1 (a limit of 1 blends every uncertain if, as
  // the evaluator did before paths split): for tests and measurements of the bound.
  void set_branch_limit(std::size_t limit) { branch_limit_ = std::max<std::size_t>(limit, 1); }

  // Every branch of the path, as above; the variables are then the branches' weighted sums.
  void run_events(const EventStream& events, const std::vector<std::string>& variable_names) override;
  void reset() override;

  // The branches the last run held, and the earliest event at which one of them blended an if
  // for want of more branches, if one did.
  std::size_t branch_count() const { return branches_done_; }
  std::optional<std::size_t> blended_event() const override { return blended_event_; }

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

  // How the path went at an uncertain comparison: the branch where it holds, the one where
  // it does not, or both blended.
  enum class Way : std::uint8_t { Holds, Fails, Blended };
  // One uncertain comparison the branch met: the way it went, the branches the part of the
  // path from there on may hold (its budget), the budget of the way being run, and the
  // branches run before the way that holds was first run. The way that holds gets half the
  // budget, the way that fails what that one left, so that a path that splits at every
  // comparison splits as deep on every branch, and one whose branches mostly end at once (a
  // note redeemed on one of them) spends its budget where the note lives on.
  struct Split {
    Way way;
    std::size_t budget;
    std::size_t way_budget;
    std::size_t started;
  };

  // A comparison a branch decided: a ramp (false: a tent) over the difference x of this
  // magnitude and sign, of this width.
  struct Decided {
    bool ramp;
    double magnitude;
    double width;
    bool positive;
    bool holds;
  };

  // A smoothed comparison's difference a - b, and the plain values of its sides (none for a
  // comparison of one number).
  struct Difference {
    Dual x;
    std::optional<std::pair<double, double>> sides;
    double width = 0.0;
  };
  Difference difference_of(const Node& operand);
  // The truth of a comparison of kind `kind` (Equal, Superior or SuperiorOrEqual) on d, read
  // through its shape; false when the path's numbers do not bear the shape out, and the
  // centred shape on d is to be taken. `ramp` and `x` say what the truth was made over.
  bool shaped_truth(NodeKind kind, const DifferenceShape& shape, const Difference& d, Dual& truth, bool& ramp,
                    Dual& x) const;
  // The truth pushed for a smoothed comparison: 0 or 1 beyond the certainty thresholds and
  // wherever the branch decided it already or splits here, `p` itself where it blends.
  Dual settle(const Dual& p, bool ramp, const Dual& x, double width);
  // What every branch of a path starts from: weight 1, no decisions, the whole budget.
  void start_branch();
  Dual eval_truth(const Node& node, std::string_view user);
  // One side of a smoothed difference as a number; "{user} produced no numeric value".
  Dual comparison_side(const Node& side, std::string_view user);
  void blend(const Node& node, const Dual& p);
  Saved saved_number(std::size_t slot, bool may_be_empty) const;
  // What this branch adds to the path's values.
  void add_branch();
  // The path's values from the branches' sums.
  void take_branch_sums();

  Dual weight_ = Dual::constant(1.0);
  std::vector<std::vector<Saved>> saved_values_;
  std::vector<std::vector<Saved>> then_values_;
  std::size_t depth_ = 0;

  // The uncertain comparisons the branch being run met, in order; the first `forced_` went
  // the ways the branches before it took.
  std::vector<Split> ways_;
  std::size_t ways_met_ = 0;
  std::size_t forced_ = 0;
  // The branches the part of the path being run may still hold.
  std::size_t budget_ = kMaxBranches;
  // Set while the condition of an if that splits is evaluated, but for a moot operand in it:
  // the second of an and or an or that its first decided.
  bool splitting_ = false;
  std::vector<Decided> decided_;
  std::size_t branches_done_ = 0;
  std::size_t branch_limit_ = kMaxBranches;
  std::optional<std::size_t> blended_event_;
  // The branches' weighted sums by slot: numbers, and the one other value all branches held.
  struct BranchSum {
    std::optional<Dual> number;
    std::optional<Value> other;
    bool mixed = false;
  };
  std::vector<BranchSum> sums_;
};

}  // namespace corvane
