#include "scripting/evaluators/fuzzy_evaluator.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "scripting/evaluators/equality_tolerance.hpp"
#include "scripting/evaluators/recorded.hpp"
#include "scripting/nodes/node.hpp"
#include "utils/cv_error.hpp"
#include "utils/internal_fault.hpp"

namespace corvane {
namespace {

constexpr double kCertainlyTrue = 0.999999999999;
constexpr double kCertainlyFalse = 1e-12;
constexpr double kMinimumWidth = 1e-8;
constexpr double kRelativeWidth = 0.02;
// The width of a comparison of one number, not a difference.
constexpr double kDefaultWidth = 1e-12;
// How far a path's difference may stand from what the domain analysis says it is, relative to
// the numbers it is made of, before the analysis is taken to have missed something: rounding
// alone keeps far within this.
constexpr double kShapeTolerance = 1e-9;

// The centred shape's width for sides a and b: 2 % of the larger, a NaN side passed over.
double centred_width(double a, double b) {
  const double width = kRelativeWidth * std::fmax(std::fabs(a), std::fabs(b));
  return std::isnan(width) ? kMinimumWidth : std::fmax(width, kMinimumWidth);
}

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
                               std::size_t margin_count)
    : ScriptEvaluator(variable_count) {
  for (std::size_t size : level_sizes) {
    saved_values_.emplace_back(size);
    then_values_.emplace_back(size);
  }
  set_margin_count(margin_count);
}

void FuzzyEvaluator::reset() {
  ScriptEvaluator::reset();
  start_branch();
  ways_.clear();
  forced_ = 0;
  branches_done_ = 0;
  blended_event_.reset();
}

void FuzzyEvaluator::start_branch() {
  weight_ = Dual::constant(1.0);
  depth_ = 0;
  ways_met_ = 0;
  budget_ = branch_limit_;
  splitting_ = false;
  decided_.clear();
}

Dual FuzzyEvaluator::c_spr(const Dual& x, double width) {
  const double h = width / 2.0;
  if (x.value() < -h) return Dual::constant(0.0);
  if (x.value() > h) return Dual::constant(1.0);
  return recorded((x + h) / width, x);
}

Dual FuzzyEvaluator::bfly(const Dual& x, double width) {
  const double h = width / 2.0;
  if (x.value() < -h || x.value() > h) return Dual::constant(0.0);
  // |x| taken as x at 0, so the slope there is -1 / h.
  if (x.value() >= -x.value()) return recorded(1.0 - x / h, x);
  return recorded(1.0 + x / h, x);
}

// A path runs branch after branch: each from the start, forced along the ways of the branch
// before it up to its last split that held, where it takes the other way; a path that never
// splits runs once and keeps its variables as they are.
void FuzzyEvaluator::run_events(const EventStream& events, const std::vector<std::string>& variable_names) {
  ways_.clear();
  forced_ = 0;
  branches_done_ = 0;
  blended_event_.reset();
  for (;;) {
    clear_run();
    forget_margins();
    start_branch();
    retracing_ = forced_ > 0;
    run_once(events, variable_names);
    retracing_ = false;
    ++branches_done_;
    // The last split that held: the next branch is the one where it fails.
    const auto last_held =
        std::find_if(ways_.rbegin(), ways_.rend(), [](const Split& split) { return split.way == Way::Holds; });
    if (branches_done_ == 1 && last_held == ways_.rend()) return;
    add_branch();
    if (last_held == ways_.rend()) break;
    last_held->way = Way::Fails;
    last_held->way_budget = last_held->budget - (branches_done_ - last_held->started);
    ways_.erase(last_held.base(), ways_.end());
    forced_ = ways_.size();
  }
  take_branch_sums();
}

void FuzzyEvaluator::add_branch() {
  const std::vector<Value>& vars = variables();
  if (sums_.size() < vars.size()) sums_.resize(vars.size());
  if (branches_done_ == 1) std::fill(sums_.begin(), sums_.end(), BranchSum{});
  for (std::size_t slot = 0; slot < vars.size(); ++slot) {
    const Value& v = vars[slot];
    BranchSum& sum = sums_[slot];
    if (v.is_number()) {
      const Dual& x = v.as_number();
      const Dual term = recorded(weight_ * x, weight_, x);
      sum.number = sum.number ? recorded(*sum.number + term, *sum.number, term) : term;
    } else if (v.kind() != Value::Kind::Empty) {
      if (!sum.other) {
        sum.other = v;
      } else if (!same_value(*sum.other, v)) {
        sum.mixed = true;
      }
    }
  }
}

// A number on some branches and nothing on the others counts 0 there, as on a path; a value
// of another kind stays where every branch left it alike, and is nothing otherwise.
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

Dual FuzzyEvaluator::settle(const Dual& p, bool ramp, const Dual& x, double width) {
  if (p.value() > kCertainlyTrue) return Dual::constant(1.0);
  if (p.value() < kCertainlyFalse) return Dual::constant(0.0);
  // A NaN truth blends, as it always has, and the path's values come out NaN.
  if (std::isnan(p.value())) return p;
  const double magnitude = std::fabs(x.value());
  const bool positive = x.value() > 0.0;
  for (const Decided& d : decided_) {
    if (d.ramp != ramp || d.magnitude != magnitude || d.width != width) continue;
    // The same numbers the other way round, (b - a) against (a - b), take the other side.
    return truth_of(!ramp || d.positive == positive ? d.holds : !d.holds);
  }
  // An if whose assignments reach no decision blends them: the weighted sum of its branches.
  if (!splitting_) return p;
  const std::size_t at = ways_met_++;
  if (at == ways_.size()) {
    if (budget_ >= 2) {
      ways_.push_back({Way::Holds, budget_, budget_ / 2, branches_done_});
    } else {
      ways_.push_back({Way::Blended, budget_, budget_, branches_done_});
    }
  }
  if (at + 1 == forced_) retracing_ = false;
  const Split& split = ways_[at];
  budget_ = split.way_budget;
  switch (split.way) {
    case Way::Holds:
      weight_ = recorded(weight_ * p, weight_, p);
      decided_.push_back({ramp, magnitude, width, positive, true});
      return Dual::constant(1.0);
    case Way::Fails:
      weight_ = recorded(weight_ * (1.0 - p), weight_, p);
      decided_.push_back({ramp, magnitude, width, positive, false});
      return Dual::constant(0.0);
    case Way::Blended:
      break;
  }
  if (!blended_event_ || current_event() < *blended_event_) blended_event_ = current_event();
  return p;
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

FuzzyEvaluator::Difference FuzzyEvaluator::difference_of(const Node& operand) {
  if (operand.kind() == NodeKind::Sub && operand.children().size() == 2) {
    const Dual a = comparison_side(operand.children()[0], "comparison left side");
    const Dual b = comparison_side(operand.children()[1], "comparison right side");
    return {recorded(a - b, a, b), std::pair{a.value(), b.value()}, centred_width(a.value(), b.value())};
  }
  const Value v = eval_value(operand, "comparison");
  if (!v.is_number()) throw CvError::evaluation("comparison produced no numeric value");
  return {v.as_number(), std::nullopt, kDefaultWidth};
}

// With d = k + a min(v, 0) (capped) d runs up to k; with d = k + a max(v, 0) (floored) down
// to k. Where the threshold 0 lies beyond that end, the comparison is decided; where it lies
// at the end, the comparison is that of v with 0; elsewhere d is k + a v there. Either way it
// ramps, centred, on u = k + a v, the number that was capped.
bool FuzzyEvaluator::shaped_truth(NodeKind kind, const DifferenceShape& shape, const Difference& d, Dual& truth,
                                  bool& ramp, Dual& x) const {
  double size = d.sides ? std::fmax(std::fabs(d.sides->first), std::fabs(d.sides->second)) : std::fabs(d.x.value());
  const bool equal = kind == NodeKind::Equal;
  const bool strict = kind == NodeKind::Superior;
  const double k = shape.offset;
  if (shape.kind == DifferenceShape::Kind::Fixed) {
    if (!(std::fabs(d.x.value() - k) <= kShapeTolerance * std::fmax(size, std::fabs(k)))) return false;
    truth = truth_of(equal ? std::fabs(k) < kEqualityTolerance : strict ? k > 0.0 : k >= 0.0);
    return true;
  }
  const Dual* m = margin(shape.margin);
  if (m == nullptr) return false;
  const double v = shape.sign * m->value();
  const bool capped = shape.kind == DifferenceShape::Kind::Capped;
  const double expected = k + shape.scale * (capped ? std::fmin(v, 0.0) : std::fmax(v, 0.0));
  size = std::fmax(std::fmax(size, std::fabs(k)), shape.scale * std::fabs(v));
  if (!(std::fabs(d.x.value() - expected) <= kShapeTolerance * size)) return false;
  const Dual u = recorded(*m * (shape.sign * shape.scale) + k, *m);
  ramp = true;
  x = u;
  if (capped) {
    if (k < 0.0 || (strict && k == 0.0)) {
      truth = truth_of(false);
    } else if (equal && k > 0.0) {
      ramp = false;
      truth = bfly(u, d.width);
    } else {
      truth = c_spr(u, d.width);
    }
    return true;
  }
  if (equal) {
    if (k > 0.0) {
      truth = truth_of(false);
    } else if (k < 0.0) {
      ramp = false;
      truth = bfly(u, d.width);
    } else {
      // d == 0 where v is at most 0: the ramp on -u.
      x = recorded(-u, u);
      truth = c_spr(x, d.width);
    }
    return true;
  }
  if (k > 0.0 || (!strict && k == 0.0)) {
    truth = truth_of(true);
  } else {
    truth = c_spr(u, d.width);
  }
  return true;
}

void FuzzyEvaluator::visit_comparison(const Node& node) {
  // Numbers that do not move continuously with the market: each branch holds them exactly,
  // so the comparison is decided as written.
  if (node.crisp()) {
    truths_.push_back(truth_of(comparison_holds(node)));
    return;
  }
  switch (node.kind()) {
    case NodeKind::Equal:
    case NodeKind::Superior:
    case NodeKind::SuperiorOrEqual: {
      const Difference d = difference_of(node.children().at(0));
      const std::optional<DifferenceShape>& shape = node.difference_shape();
      bool ramp = node.kind() != NodeKind::Equal;
      Dual x = d.x;
      Dual truth;
      if (!shape || !shaped_truth(node.kind(), *shape, d, truth, ramp, x)) {
        truth = ramp ? c_spr(d.x, d.width) : bfly(d.x, d.width);
      }
      truths_.push_back(settle(truth, ramp, x, d.width));
      return;
    }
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

void FuzzyEvaluator::visit_truth_literal(const Node& node) {
  truths_.push_back(Dual::constant(node.kind() == NodeKind::True ? 1.0 : 0.0));
}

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
  const std::string got(value_count() > values ? describe(top_value().kind()) : "nothing");
  drop_values(values);
  throw CvError::evaluation(std::string(user) + " expects a smoothed truth value, got " + got);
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
  // Decided by its first operand, the second is still evaluated, as it always is, but no
  // comparison in it splits the path: neither branch would differ. A failure ends the run,
  // and the next branch starts with splitting_ cleared.
  const bool decided = !a.has_node() && a.value() == (is_and ? 0.0 : 1.0);
  const bool splitting = splitting_;
  if (decided) splitting_ = false;
  const Dual b = eval_truth(node.children().at(1), op);
  splitting_ = splitting;
  if (decided) {
    truths_.push_back(a);
    return;
  }
  truths_.push_back(is_and ? recorded(a * b, a, b) : recorded(a + b - a * b, a, b));
}

std::string FuzzyEvaluator::empty_statistic_message(NodeKind /*kind*/) const { return "statistic of empty array"; }

// A condition is 0 or 1 wherever its comparisons were decided or split; only one that kept a
// smoothed truth, on a path holding all the branches it may, runs both branches and blends.
void FuzzyEvaluator::visit_if(const Node& node) {
  const std::vector<Node>& c = node.children();
  if (c.empty()) return;
  const std::size_t else_start = std::min(node.if_data().else_start.value_or(c.size()), c.size());
  ++depth_;
  splitting_ = node.if_data().splits;
  const Dual p = eval_truth(c[0], "if condition");
  splitting_ = false;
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
  if (v.is_number()) return {v.as_number(), false};
  if (v.kind() == Value::Kind::Empty && may_be_empty) return {Dual::constant(0.0), true};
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
  for (std::size_t i = 0; i < slots.size(); ++i) saved_values_[level][i] = saved_number(slots[i], true);

  const Dual w = weight_;
  weight_ = recorded(w * p, w, p);
  run_statements(c, 1, else_start);
  for (std::size_t i = 0; i < slots.size(); ++i) {
    const Saved& before = saved_values_[level][i];
    then_values_[level][i] = saved_number(slots[i], before.empty);
    set_variable(slots[i], before.empty ? Value() : Value::number(before.number));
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
    set_variable(slots[i], Value::number(recorded(p * then.number + (1.0 - p) * now.number, p, then.number, now.number)));
  }
  weight_ = w;
}

}  // namespace corvane
