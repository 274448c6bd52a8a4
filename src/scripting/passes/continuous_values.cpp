/*
 * Separates market reads that can move from those fixed on the reference date. The constructor
 * walks the events dated that day and collects their market nodes, then runs spread over the whole
 * stream. source answers for one node by its kind and by whether it was collected.
 */
#include "scripting/passes/continuous_values.hpp"

#include <string>

#include "scripting/nodes/event.hpp"
#include "scripting/nodes/node.hpp"
#include "utils/internal_fault.hpp"

namespace corvane {

bool is_market_answer(NodeKind kind) {
  return kind == NodeKind::Spot || kind == NodeKind::Df || kind == NodeKind::RateIndex || kind == NodeKind::Pays;
}

ContinuousValues::ContinuousValues(const EventStream& events, Date reference_date) {
  for (const Event& e : events.events()) {
    if (e.date != reference_date) continue;
    for_each_node(e.root, [&](const Node& n) {
      // Nodes are remembered by address, so a lookup works only for the same node in the same
      // tree; a copy of it would count as moving.
      if (is_market_answer(n.kind())) reads_on_reference_date_.insert(&n);
    });
  }
  // Runs last, once the set of reference-date reads is complete.
  spread(events);
}

// Every kind is named, so that a new one, a new market read perhaps, draws the compiler's
// warning here rather than passing for a number that never moves.
bool ContinuousValues::source(const Node& node) const {
  switch (node.kind()) {
    case NodeKind::Spot:
    case NodeKind::Df:
    case NodeKind::RateIndex:
    case NodeKind::Pays:
      return !reads_on_reference_date_.contains(&node);
    case NodeKind::Block:
    case NodeKind::Variable:
    case NodeKind::Constant:
    case NodeKind::String:
    case NodeKind::Add:
    case NodeKind::Sub:
    case NodeKind::Mul:
    case NodeKind::Div:
    case NodeKind::Assign:
    case NodeKind::Min:
    case NodeKind::Max:
    case NodeKind::Exp:
    case NodeKind::Pow:
    case NodeKind::Log:
    case NodeKind::Fif:
    case NodeKind::Cvg:
    case NodeKind::Append:
    case NodeKind::Mean:
    case NodeKind::Std:
    case NodeKind::Index:
    case NodeKind::Neg:
    case NodeKind::True:
    case NodeKind::False:
    case NodeKind::Equal:
    case NodeKind::NotEqual:
    case NodeKind::Superior:
    case NodeKind::SuperiorOrEqual:
    case NodeKind::And:
    case NodeKind::Or:
    case NodeKind::Not:
    case NodeKind::Inferior:
    case NodeKind::InferiorOrEqual:
    case NodeKind::If:
    case NodeKind::For:
    case NodeKind::Range:
    case NodeKind::Array:
      return false;
  }
  // Reached only by a value outside the enum, since each case above returns.
  throw InternalFault("no node kind " + std::to_string(static_cast<int>(node.kind())));
}

}  // namespace corvane
