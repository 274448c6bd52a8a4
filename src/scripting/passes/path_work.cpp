#include "scripting/passes/path_work.hpp"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "scripting/data/script_positions.hpp"
#include "scripting/nodes/event.hpp"
#include "scripting/nodes/node.hpp"
#include "scripting/evaluators/evaluation_limits.hpp"
#include "utils/internal_fault.hpp"

namespace corvane {
namespace {

constexpr std::uint64_t kSaturated = std::numeric_limits<std::uint64_t>::max();

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  std::uint64_t sum = 0;
  return __builtin_add_overflow(a, b, &sum) ? kSaturated : sum;
}

std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
  std::uint64_t product = 0;
  return __builtin_mul_overflow(a, b, &product) ? kSaturated : product;
}

PathWork operator+(const PathWork& a, const PathWork& b) {
  return {saturating_add(a.operations, b.operations), saturating_add(a.elements, b.elements)};
}

PathWork times(const PathWork& w, std::uint64_t n) {
  return {saturating_mul(w.operations, n), saturating_mul(w.elements, n)};
}

// What either of two ways surely does.
PathWork least_of(const PathWork& a, const PathWork& b) {
  return {std::min(a.operations, b.operations), std::min(a.elements, b.elements)};
}

// Mirrors the walk of the evaluators, which count one operation per node they visit: a
// flat program counts the nodes it stands for, so the same.
class LeastWork {
 public:
  explicit LeastWork(const EvaluationLimits& limits) : limits_(limits) {}

  // Every kind is named, so that a new one draws the compiler's warning here rather than
  // passing for one that does no more than its children.
  PathWork of(const Node& node) const {
    const PathWork self{1, 0};
    const std::vector<Node>& c = node.children();
    switch (node.kind()) {
      case NodeKind::Assign:
      case NodeKind::Append:
        // The target is never walked.
        return c.size() < 2 ? self : self + of(c[1]);
      case NodeKind::If: return self + of_if(node);
      case NodeKind::For: {
        const PathWork round = PathWork{1, 0} + sum(c, 0, c.size());
        return self + of(node.operand()) + times(round, literal_range(node.operand()).value_or(0));
      }
      case NodeKind::Range: return self + sum(c, 0, c.size()) + PathWork{0, literal_range(node).value_or(0)};
      case NodeKind::Array: return self + sum(c, 0, c.size()) + PathWork{0, c.size()};
      case NodeKind::Index: return self + sum(c, 0, c.size()) + of(node.operand());
      case NodeKind::Equal:
      case NodeKind::NotEqual:
      case NodeKind::Superior:
      case NodeKind::SuperiorOrEqual:
      case NodeKind::Inferior:
      case NodeKind::InferiorOrEqual: return self + of_comparison(node);
      case NodeKind::Block:
      case NodeKind::Variable:
      case NodeKind::Constant:
      case NodeKind::String:
      case NodeKind::Spot:
      case NodeKind::Df:
      case NodeKind::RateIndex:
      case NodeKind::Pays:
      case NodeKind::Add:
      case NodeKind::Sub:
      case NodeKind::Mul:
      case NodeKind::Div:
      case NodeKind::Min:
      case NodeKind::Max:
      case NodeKind::Exp:
      case NodeKind::Pow:
      case NodeKind::Log:
      case NodeKind::Fif:
      case NodeKind::Cvg:
      case NodeKind::Mean:
      case NodeKind::Std:
      case NodeKind::Neg:
      case NodeKind::True:
      case NodeKind::False:
      case NodeKind::And:
      case NodeKind::Or:
      case NodeKind::Not: return self + sum(c, 0, c.size());
    }
    throw InternalFault("no node kind " + std::to_string(static_cast<int>(node.kind())));
  }

 private:
  PathWork sum(const std::vector<Node>& nodes, std::size_t from, std::size_t to) const {
    PathWork w;
    for (std::size_t i = from; i < to && i < nodes.size(); ++i) w = w + of(nodes[i]);
    return w;
  }

  PathWork of_if(const Node& node) const {
    const std::vector<Node>& c = node.children();
    if (c.empty()) return {};
    const std::size_t else_start = std::min(node.if_data().else_start.value_or(c.size()), c.size());
    // The smoothed evaluator may run both branches; either evaluator runs one at least.
    return of(c[0]) + least_of(sum(c, 1, else_start), sum(c, else_start, c.size()));
  }

  // A comparison decided exactly walks its two sides in either evaluator. Otherwise the
  // smoothed evaluator reads the two sides of a compared difference, without the difference
  // node or the zero it is compared with; the plain one walks all of them.
  PathWork of_comparison(const Node& node) const {
    const std::vector<Node>& c = node.children();
    if (node.crisp()) return sum(c, 0, c.size());
    if (c.empty()) return {};
    const Node& operand = c[0];
    if (operand.kind() == NodeKind::Sub && operand.children().size() == 2) {
      return of(operand.children()[0]) + of(operand.children()[1]);
    }
    return of(operand);
  }

  // The elements of range(a, b) written with literal bounds, when the limits let it be built.
  std::optional<std::uint64_t> literal_range(const Node& node) const {
    const std::vector<Node>& c = node.children();
    if (node.kind() != NodeKind::Range || c.size() != 2 || c[0].kind() != NodeKind::Constant ||
        c[1].kind() != NodeKind::Constant) {
      return std::nullopt;
    }
    const std::optional<std::uint64_t> a = checked_range_bound(c[0].value());
    const std::optional<std::uint64_t> b = checked_range_bound(c[1].value());
    if (!a || !b) return std::nullopt;
    if (*b < *a) return 0;
    const std::uint64_t n = *b - *a + 1;
    if (n > limits_.range_count || n > limits_.array_elements) return std::nullopt;
    return n;
  }

  const EvaluationLimits& limits_;
};

}  // namespace

std::uint64_t PathWork::steps() const { return saturating_add(operations, elements); }

PathWork least_path_work(const EventStream& events, const EvaluationLimits& limits) {
  const LeastWork least(limits);
  PathWork total;
  for (const Event& e : events.events()) total = total + least.of(e.root);
  return total;
}

}  // namespace corvane
