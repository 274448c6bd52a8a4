#include "scripting/visitors/fuzzy_evaluator.hpp"

#include <cmath>
#include <optional>
#include <utility>

#include "scripting/nodes/node.hpp"
#include "scripting/visitors/recorded.hpp"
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

// The centred shape's width for sides a and b: 2 % of the larger, a NaN side passed over.
double centred_width(double a, double b) {
  const double width = kRelativeWidth * std::fmax(std::fabs(a), std::fabs(b));
  return std::isnan(width) ? kMinimumWidth : std::fmax(width, kMinimumWidth);
}

// Whether the domain analysis found a point the difference can sit on: with none, a spread
// number's comparison, it keeps the centred shape, which is then all a path computes.
bool has_points(const std::optional<ThresholdPoints>& points) {
  return points && (points->at_zero || points->below || points->above);
}

}  // namespace

FuzzyEvaluator::FuzzyEvaluator(std::size_t variable_count, const std::vector<std::size_t>& level_sizes)
    : ScriptEvaluator(variable_count) {
  for (std::size_t size : level_sizes) {
    saved_values_.emplace_back(size);
    then_values_.emplace_back(size);
  }
}

void FuzzyEvaluator::reset() {
  ScriptEvaluator::reset();
  weight_ = Dual::constant(1.0);
  depth_ = 0;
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

Dual FuzzyEvaluator::ramp(const Dual& x, double from, double to) {
  if (x.value() <= from) return Dual::constant(0.0);
  if (x.value() >= to) return Dual::constant(1.0);
  return recorded((x - from) / (to - from), x);
}

Dual FuzzyEvaluator::tent(const Dual& x, double left, double right) {
  if (x.value() <= -left || x.value() >= right) return Dual::constant(0.0);
  if (x.value() >= -x.value()) return recorded(1.0 - x / right, x);
  return recorded(1.0 + x / left, x);
}

double FuzzyEvaluator::Difference::width_at(double m) const {
  return sides ? centred_width(sides->first, sides->second + m) : kDefaultWidth;
}

// The centred ramp moved to m, as the comparison written there smooths, its width at most
// `room`.
Dual FuzzyEvaluator::moved_ramp(const Difference& d, double m, double room) {
  const double width = std::fmin(d.width_at(m), room);
  if (m == 0.0) return c_spr(d.x, width);
  return c_spr(recorded(d.x - m, d.x), width);
}

Dual FuzzyEvaluator::step_truth(NodeKind kind, const ThresholdPoints& points, const Difference& d) {
  // The nearest points at which the comparison fails, and holds: a tie holds for >= only.
  const bool strict = kind == NodeKind::Superior;
  const std::optional<double> fails = strict && points.at_zero ? std::optional<double>(0.0) : points.below;
  const std::optional<double> holds = !strict && points.at_zero ? std::optional<double>(0.0) : points.above;
  if (points.only_points) {
    if (!holds) return Dual::constant(0.0);
    if (!fails) return Dual::constant(1.0);
    return moved_ramp(d, (*fails + *holds) / 2.0, (*holds - *fails) / 2.0);
  }
  const double width = d.width;
  const double h = width / 2.0;
  const double from = fails ? std::fmax(-h, *fails) : -h;
  const double to = holds ? std::fmin(h, *holds) : h;
  if (from == -h && to == h) return c_spr(d.x, width);
  return ramp(d.x, from, to);
}

Dual FuzzyEvaluator::equal_truth(const ThresholdPoints& points, const Difference& d) {
  if (points.only_points) {
    if (!points.at_zero) return Dual::constant(0.0);
    // Read as the nearest point: 0 from halfway to the point below to halfway to the one above.
    const Dual rise = points.below ? moved_ramp(d, *points.below / 2.0, -*points.below / 2.0) : Dual::constant(1.0);
    const Dual fall = points.above ? moved_ramp(d, *points.above / 2.0, *points.above / 2.0) : Dual::constant(0.0);
    return recorded(rise * (1.0 - fall), rise, fall);
  }
  const double width = d.width;
  const double h = width / 2.0;
  const double left = points.below ? std::fmin(h, -*points.below) : h;
  const double right = points.above ? std::fmin(h, *points.above) : h;
  if (left == h && right == h) return bfly(d.x, width);
  return tent(d.x, left, right);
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

void FuzzyEvaluator::visit_comparison(const Node& node) {
  // Numbers the same on every path: smoothing them would only blur a decision that every
  // path takes alike, a count of periods or a tier.
  if (node.crisp()) {
    truths_.push_back(Dual::constant(comparison_holds(node) ? 1.0 : 0.0));
    return;
  }
  switch (node.kind()) {
    // A difference that sits on no point, a spread number's, keeps the centred shape, as it
    // always has: the common case, decided here before any point is looked at.
    case NodeKind::Equal: {
      const Difference d = difference_of(node.children().at(0));
      const std::optional<ThresholdPoints>& points = node.threshold_points();
      truths_.push_back(has_points(points) ? equal_truth(*points, d) : bfly(d.x, d.width));
      return;
    }
    case NodeKind::Superior:
    case NodeKind::SuperiorOrEqual: {
      const Difference d = difference_of(node.children().at(0));
      const std::optional<ThresholdPoints>& points = node.threshold_points();
      truths_.push_back(has_points(points) ? step_truth(node.kind(), *points, d) : c_spr(d.x, d.width));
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
  const Dual a = eval_truth(node.children().at(0), op);
  const Dual b = eval_truth(node.children().at(1), op);
  truths_.push_back(node.kind() == NodeKind::And ? recorded(a * b, a, b) : recorded(a + b - a * b, a, b));
}

std::string FuzzyEvaluator::empty_statistic_message(NodeKind /*kind*/) const { return "statistic of empty array"; }

void FuzzyEvaluator::visit_if(const Node& node) {
  const std::vector<Node>& c = node.children();
  if (c.empty()) return;
  const std::size_t else_start = std::min(node.if_data().else_start.value_or(c.size()), c.size());
  ++depth_;
  const Dual p = eval_truth(c[0], "if condition");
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
