#include "scripting/evaluators/fuzzy_evaluator.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "ad/tape.hpp"
#include "ad/tape_scopes.hpp"
#include "scripting/evaluators/comparison_rule.hpp"
#include "scripting/evaluators/recorded.hpp"
#include "scripting/evaluators/smoothing.hpp"
#include "scripting/nodes/node.hpp"
#include "utils/cv_error.hpp"
#include "utils/internal_fault.hpp"

namespace corvane {
namespace {

constexpr double kCertainlyTrue = 0.999999999999;
constexpr double kCertainlyFalse = 1e-12;
// The width of a comparison of one number, not a difference.
constexpr double kDefaultWidth = 1e-12;
// How far a path's difference may stand from the constant the domain analysis found, relative to
// the numbers it is made of, before the analysis is taken to have missed something: rounding alone
// keeps far within this.
constexpr double kFixedTolerance = 1e-9;

Dual truth_of(bool holds) { return Dual::constant(holds ? 1.0 : 0.0); }

// Whether two values are the same to the plain number: what every branch left alike.
bool same_value(const Value& a, const Value& b) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case Value::Kind::Bool: return a.as_bool() == b.as_bool();
    case Value::Kind::Number: return a.as_number().value() == b.as_number().value();
    case Value::Kind::String: return a.as_string() == b.as_string();
    case Value::Kind::Empty: return true;
    case Value::Kind::Array: {
      const std::vector<Value>& x = a.elements();
      const std::vector<Value>& y = b.elements();
      if (x.size() != y.size()) return false;
      for (std::size_t i = 0; i < x.size(); ++i) {
        if (!same_value(x[i], y[i])) return false;
      }
      return true;
    }
  }
  return false;
}

}  // namespace

FuzzyEvaluator::FuzzyEvaluator(std::size_t variable_count, const std::vector<std::size_t>& level_sizes,
                               double ramp_scale)
    : ScriptEvaluator(variable_count), ramp_scale_(ramp_scale) {
  for (std::size_t size : level_sizes) {
    saved_values_.emplace_back(size);
    then_values_.emplace_back(size);
  }
}

void FuzzyEvaluator::reset() {
  ScriptEvaluator::reset();
  running_ = false;
  start_branch();
  drawn_event_.reset();
  swept_ = false;
}

void FuzzyEvaluator::start_branch() {
  weight_ = Dual::constant(1.0);
  depth_ = 0;
  splitting_ = false;
  moot_ = false;
  decided_.clear();
}

// A path runs branch after branch along the trail's ways, each from the path's start or, off the
// tape, from the start of the event where it parts from the branch before it; a path that never
// splits runs once and keeps its variables as they are.
void FuzzyEvaluator::run_events(const EventStream& events, const std::vector<std::string>& variable_names) {
  trail_.start_path(path_key_);
  drawn_event_.reset();
  swept_ = false;
  const bool recording = Tape::is_recording();
  const bool sweeping = sweep_slot_.has_value() && recording;
  checkpointing_ = may_split_ && !recording;
  resumed_at_.reset();
  std::optional<TapeStretches> branches;
  if (sweeping) branches.emplace();
  for (;;) {
    if (resumed_at_) {
      resume_from(*resumed_at_);
    } else {
      clear_run();
      start_branch();
      trail_.start_branch();
    }
    retracing_ = trail_.retracing();
    running_ = true;
    run_once(events, variable_names, resumed_at_.value_or(0));
    running_ = false;
    retracing_ = false;
    const bool more = trail_.next_branch();
    if (trail_.branches_run() == 1 && !more) return;
    add_branch(branches ? &*branches : nullptr);
    if (!more) break;
    if (checkpointing_) resumed_at_ = trail_.resume_event();
  }
  take_branch_sums();
}

void FuzzyEvaluator::begin_event(std::size_t event) {
  if (!checkpointing_) return;
  // A resumed branch's first event starts from the very checkpoint it was made from.
  const bool resumed_here = resumed_at_ == event;
  resumed_at_.reset();
  if (resumed_here) return;
  if (checkpoints_.size() <= event) checkpoints_.resize(event + 1);
  Checkpoint& at = checkpoints_[event];
  at.variables = variables();
  at.weight = weight_;
  at.decided = decided_;
  at.trail = trail_.position();
}

void FuzzyEvaluator::resume_from(std::size_t event) {
  if (event >= checkpoints_.size()) throw InternalFault("a branch resumed at event " + std::to_string(event) + " unseen");
  const Checkpoint& at = checkpoints_[event];
  clear_run();
  variables_mut() = at.variables;
  start_branch();
  weight_ = at.weight;
  decided_ = at.decided;
  trail_.resume_branch(at.trail);
}

void FuzzyEvaluator::add_branch(const TapeStretches* branches) {
  const bool sweeping = branches != nullptr;
  const std::vector<Value>& vars = variables();
  if (sums_.size() < vars.size()) sums_.resize(vars.size());
  if (trail_.branches_run() == 1) std::fill(sums_.begin(), sums_.end(), BranchSum{});
  for (std::size_t slot = 0; slot < vars.size(); ++slot) {
    const Value& v = vars[slot];
    BranchSum& sum = sums_[slot];
    if (v.is_number()) {
      const Dual& x = v.as_number();
      if (sweeping) {
        sum.plain += weight_.value() * x.value();
        sum.number = Dual::constant(sum.plain);
        if (slot == *sweep_slot_) {
          branches->sweep(recorded(weight_ * x * sweep_weight_, weight_, x));
        }
      } else {
        const Dual term = recorded(weight_ * x, weight_, x);
        sum.number = sum.number ? recorded(*sum.number + term, *sum.number, term) : term;
      }
    } else if (v.kind() != Value::Kind::Empty) {
      if (!sum.other) {
        sum.other = v;
      } else if (!same_value(*sum.other, v)) {
        sum.mixed = true;
      }
    }
  }
  if (sweeping) {
    // The branch's adjoints now sit in what the run read; its own nodes go, so that the path's
    // tape holds one branch at a time.
    branches->rewind();
    swept_ = true;
  }
}

// A number on some branches and nothing on the others counts 0 there, as on a path; a value of
// another kind stays where every branch left it alike, and is nothing otherwise.
void FuzzyEvaluator::take_branch_sums() {
  std::vector<Value>& vars = variables_mut();
  for (std::size_t slot = 0; slot < vars.size() && slot < sums_.size(); ++slot) {
    BranchSum& sum = sums_[slot];
    if (sum.number && !sum.other) {
      vars[slot] = Value(*sum.number);
    } else if (!sum.number && sum.other && !sum.mixed) {
      vars[slot] = std::move(*sum.other);
    } else {
      vars[slot] = Value();
    }
  }
}

bool FuzzyEvaluator::take_way(const Dual& p, double x) {
  const BranchTrail::Step step = trail_.meet(x, p.value(), current_event());
  retracing_ = trail_.retracing();
  if (step.drawn) {
    if (!drawn_event_ || current_event() < *drawn_event_) drawn_event_ = current_event();
  } else {
    weight_ = step.holds ? recorded(weight_ * p, weight_, p) : recorded(weight_ * (1.0 - p), weight_, p);
  }
  return step.holds;
}

Dual FuzzyEvaluator::settle(const Dual& p, bool ramp, const Dual& x, double scale) {
  // A NaN truth blends, as it always has, and the path's values come out NaN.
  if (std::isnan(p.value())) return p;
  if (const std::optional<bool> decided = decided_.find(ramp, x.value(), scale)) return truth_of(*decided);
  if (p.value() > kCertainlyTrue) return Dual::constant(1.0);
  if (p.value() < kCertainlyFalse) return Dual::constant(0.0);
  // An if whose assignments reach no decision blends them: the weighted sum of its branches.
  if (!splitting_ || moot_) return p;
  const bool holds = take_way(p, x.value());
  decided_.add(ramp, x.value(), scale, holds);
  return truth_of(holds);
}

// A min takes its first argument where a <= b, a max where a >= b: a ramp over x = b - a or
// a - b, 2 % of the larger argument wide. Its decision is kept whether or not it splits, so that
// a comparison of what it capped with the cap, whose ramp may be wider, decides alike.
bool FuzzyEvaluator::take_first(const Node& node, const Dual& a, const Dual& b) {
  const bool exact = ScriptEvaluator::take_first(node, a, b);
  const bool is_min = node.kind() == NodeKind::Min;
  const double xv = is_min ? b.value() - a.value() : a.value() - b.value();
  if (moot_ || std::isnan(xv) || is_tie(xv, a.value(), b.value())) return exact;
  const double scale = std::fmax(std::fabs(a.value()), std::fabs(b.value()));
  if (const std::optional<bool> decided = decided_.find(true, xv, scale)) return *decided;
  const Dual x = is_min ? recorded(b - a, a, b) : recorded(a - b, a, b);
  const Dual p = c_spr(x, centred_width(a.value(), b.value(), ramp_scale_));
  bool holds = exact;
  if (p.value() > kCertainlyTrue) {
    holds = true;
  } else if (p.value() < kCertainlyFalse) {
    holds = false;
  } else {
    holds = take_way(p, xv);
  }
  decided_.add(true, xv, scale, holds);
  return holds;
}

Dual FuzzyEvaluator::comparison_side(const Node& side, std::string_view user) {
  // A plain variable or literal, the usual sides, read in place; anything else is walked.
  if (side.kind() == NodeKind::Constant) {
    count_operation();
    return Dual::constant(side.value());
  }
  if (side.kind() == NodeKind::Variable) {
    const Value& v = read_variable(side);
    if (!v.is_number()) throw CvError::evaluation(std::string(user) + " produced no numeric value");
    return v.as_number();
  }
  const Value v = eval_value(side, user);
  if (!v.is_number()) throw CvError::evaluation(std::string(user) + " produced no numeric value");
  return v.as_number();
}

FuzzyEvaluator::Difference FuzzyEvaluator::difference_of(const Node& comparison) {
  if (const Node* difference = smoothed_difference(comparison)) {
    const Dual a = comparison_side(difference->children()[0], "comparison left side");
    const Dual b = comparison_side(difference->children()[1], "comparison right side");
    return {recorded(a - b, a, b), std::pair{a.value(), b.value()}, centred_width(a.value(), b.value(), ramp_scale_)};
  }
  const Value v = eval_value(comparison.children().at(0), "comparison");
  if (!v.is_number()) throw CvError::evaluation("comparison produced no numeric value");
  return {v.as_number(), std::nullopt, kDefaultWidth};
}

Dual FuzzyEvaluator::smoothed_truth(const Node& node, const Difference& d) {
  const double x = d.x.value();
  // Sides that move alike compare a constant, decided as written where the path bears it out.
  if (const std::optional<double>& fixed = node.fixed_difference()) {
    const double size = std::fmax(d.scale(), std::fabs(*fixed));
    if (std::fabs(x - *fixed) <= kFixedTolerance * size) return truth_of(corvane::comparison_holds(node.kind(), *fixed, 0.0));
  }
  // Two sides that are one number, a capped number at its cap or a constant a branch set, hold or
  // not as written.
  if (d.sides && is_tie(x, d.sides->first, d.sides->second)) return truth_of(corvane::comparison_holds(node.kind(), 0.0, 0.0));
  const bool ramp = node.kind() != NodeKind::Equal;
  return settle(ramp ? c_spr(d.x, d.width) : bfly(d.x, d.width), ramp, d.x, d.scale());
}

void FuzzyEvaluator::visit_comparison(const Node& node) {
  // Numbers that do not move continuously with the market: each branch holds them exactly, so the
  // comparison is decided as written.
  if (node.crisp()) {
    truths_.push_back(truth_of(comparison_holds(node)));
    return;
  }
  switch (node.kind()) {
    case NodeKind::Equal:
    case NodeKind::Superior:
    case NodeKind::SuperiorOrEqual:
      truths_.push_back(smoothed_truth(node, difference_of(node)));
      return;
    case NodeKind::NotEqual:
      ScriptEvaluator::visit_comparison(node);
      return;
    case NodeKind::Inferior:
    case NodeKind::InferiorOrEqual:
      // Conditions never hold these once transformed; elsewhere they have no smoothed form.
      throw CvError::evaluation("Node not implemented");
    default:
      throw not_this_step(node, "a comparison");
  }
}

// A flag set to true or false reads as 1 or 0, as one set to 1 or 0 does.
Dual FuzzyEvaluator::eval_truth(const Node& node, std::string_view user) {
  const std::size_t values = value_count();
  const std::size_t truths = truths_.size();
  walk(node);
  if (truths_.size() > truths) {
    Dual p = truths_.back();
    truths_.resize(truths);
    drop_values(values);
    return p;
  }
  if (value_count() > values && top_value().kind() == Value::Kind::Bool) {
    const bool holds = top_value().as_bool();
    drop_values(values);
    return truth_of(holds);
  }
  const std::string got(value_count() > values ? describe(top_value().kind()) : "nothing");
  drop_values(values);
  throw CvError::evaluation(std::string(user) + " expects a truth value, got " + got);
}

void FuzzyEvaluator::visit_logic(const Node& node) {
  const std::string_view op = name(node.kind());
  if (node.kind() == NodeKind::Not) {
    const Dual p = eval_truth(node.children().at(0), op);
    truths_.push_back(recorded(1.0 - p, p));
    return;
  }
  const bool is_and = node.kind() == NodeKind::And;
  const Dual a = eval_truth(node.children().at(0), op);
  // Decided by its first operand, the second is still evaluated, as it always is, but nothing in
  // it splits the path: neither branch would differ. A failure ends the run, and the next branch
  // starts with moot_ cleared.
  const bool decided = !a.has_node() && a.value() == (is_and ? 0.0 : 1.0);
  const bool moot = moot_;
  if (decided) moot_ = true;
  const Dual b = eval_truth(node.children().at(1), op);
  moot_ = moot;
  if (decided) {
    truths_.push_back(a);
    return;
  }
  truths_.push_back(is_and ? recorded(a * b, a, b) : recorded(a + b - a * b, a, b));
}

std::string FuzzyEvaluator::empty_statistic_message(NodeKind /*kind*/) const { return "statistic of empty array"; }

// A condition is 0 or 1 wherever its comparisons were decided or split; only one that kept a
// smoothed truth, in an if whose assignments reach no decision, runs both branches and blends.
void FuzzyEvaluator::visit_if(const Node& node) {
  const std::vector<Node>& c = node.children();
  if (c.empty()) return;
  const std::size_t else_start = std::min(node.if_data().else_start.value_or(c.size()), c.size());
  ++depth_;
  const bool splitting = splitting_;
  splitting_ = node.if_data().splits;
  const Dual p = eval_truth(c[0], "if condition");
  splitting_ = splitting;
  if (p.value() > kCertainlyTrue) {
    run_statements(c, 1, else_start);
  } else if (p.value() < kCertainlyFalse) {
    run_statements(c, else_start, c.size());
  } else {
    blend(node, p);
  }
  --depth_;
}

FuzzyEvaluator::Saved FuzzyEvaluator::saved_number(std::size_t slot, bool may_be_empty) const {
  const std::vector<Value>& vars = variables();
  const Value empty;
  const Value& v = slot < vars.size() ? vars[slot] : empty;
  if (v.is_number()) return {v.as_number(), false, std::nullopt};
  if (v.kind() == Value::Kind::Bool) return {truth_of(v.as_bool()), false, v.as_bool()};
  if (v.kind() == Value::Kind::Empty && may_be_empty) return {Dual::constant(0.0), true, std::nullopt};
  throw CvError::evaluation("smoothed if: variable " + variable_name(slot) + " holds " +
                            std::string(describe(v.kind())) + ", not a number");
}

void FuzzyEvaluator::blend(const Node& node, const Dual& p) {
  const std::vector<Node>& c = node.children();
  const std::size_t else_start = std::min(node.if_data().else_start.value_or(c.size()), c.size());
  const std::vector<std::size_t>& slots = node.if_data().assigned_slots;
  const std::size_t level = depth_ - 1;
  // Sized from the if processor's counts, so this grows nothing for a compiled script.
  if (saved_values_.size() <= level) {
    saved_values_.resize(level + 1);
    then_values_.resize(level + 1);
  }
  if (saved_values_[level].size() < slots.size()) {
    saved_values_[level].resize(slots.size());
    then_values_[level].resize(slots.size());
  }
  const auto value_of = [](const Saved& s) { return s.empty ? Value() : s.flag ? Value::boolean(*s.flag) : Value::number(s.number); };
  for (std::size_t i = 0; i < slots.size(); ++i) saved_values_[level][i] = saved_number(slots[i], true);

  const Dual w = weight_;
  weight_ = recorded(w * p, w, p);
  run_statements(c, 1, else_start);
  for (std::size_t i = 0; i < slots.size(); ++i) {
    const Saved& before = saved_values_[level][i];
    then_values_[level][i] = saved_number(slots[i], before.empty);
    set_variable(slots[i], value_of(before));
  }

  weight_ = recorded(w * (1.0 - p), w, p);
  run_statements(c, else_start, c.size());
  for (std::size_t i = 0; i < slots.size(); ++i) {
    const Saved& before = saved_values_[level][i];
    const Saved& then = then_values_[level][i];
    const Saved now = saved_number(slots[i], before.empty);
    if (then.empty && now.empty) continue;
    if (then.empty != now.empty) {
      throw CvError::evaluation("smoothed if: variable " + variable_name(slots[i]) +
                                " is given a number in one branch only");
    }
    // A flag both branches leave alike stays a flag; two flags apart blend as 1 and 0 do.
    if (then.flag && now.flag && *then.flag == *now.flag) {
      set_variable(slots[i], Value::boolean(*now.flag));
      continue;
    }
    set_variable(slots[i], Value::number(recorded(p * then.number + (1.0 - p) * now.number, p, then.number, now.number)));
  }
  weight_ = w;
}

}  // namespace corvane
