// Helpers for the script tests: a one-line text of a syntax tree, and a script compiled
// through the passes the engine runs (indexing, condition transform, if processing,
// domain processing), ready for an evaluator.
//
//   EXPECT_EQ(script_tree_text(parse_script("x = 1 + 2;")), "Block(Assign(Variable x, Add(Constant 1, Constant 2)))");
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "scripting/nodes/event.hpp"
#include "scripting/nodes/node.hpp"
#include "scripting/parsing/parser.hpp"
#include "scripting/visitors/domain_processor.hpp"
#include "scripting/visitors/if_condition_transform.hpp"
#include "scripting/visitors/if_processor.hpp"
#include "scripting/visitors/var_indexer.hpp"

namespace corvane {

inline std::string script_tree_text(const Node& node) {
  std::string out(name(node.kind()));
  switch (node.kind()) {
    case NodeKind::Variable: return out + " " + node.var_data().name;
    case NodeKind::Constant: return out + " " + node.var_data().name;
    case NodeKind::String: return out + " \"" + node.text() + "\"";
    case NodeKind::True:
    case NodeKind::False: return out;
    default: break;
  }
  std::vector<std::string> parts;
  for (const Node& child : node.children()) parts.push_back(script_tree_text(child));
  if (node.kind() == NodeKind::Index || node.kind() == NodeKind::For) parts.push_back("[" + script_tree_text(node.operand()) + "]");
  if (node.kind() == NodeKind::For) out += " " + node.var_data().name;
  out += "(";
  for (std::size_t i = 0; i < parts.size(); ++i) out += (i == 0 ? "" : ", ") + parts[i];
  return out + ")";
}

struct CompiledScript {
  EventStream events;
  std::vector<std::string> names;
  std::vector<SimulationDataRequest> requests;
  std::size_t max_if_depth = 0;
  std::vector<std::size_t> level_sizes;
};

inline CompiledScript compile_script(const std::vector<CodedEvent>& coded, Currency local = Currency::USD) {
  CompiledScript c{EventStream::from_coded(coded), {}, {}, 0, {}};
  VarIndexer indexer = VarIndexer().with_local_market_index(MarketIndex::parse("SOFR"));
  indexer.set_local_currency(local);
  indexer.visit_events(c.events);
  IfConditionTransform transform;
  for (Event& e : c.events.events()) transform.visit(e.root);
  IfProcessor ifs;
  for (Event& e : c.events.events()) ifs.visit(e.root);
  DomainProcessor domains(indexer.variable_names().size());
  for (Event& e : c.events.events()) domains.visit(e.root);
  c.names = indexer.variable_names();
  c.requests = indexer.requests();
  c.max_if_depth = ifs.max_depth();
  c.level_sizes = ifs.level_sizes();
  return c;
}

}  // namespace corvane
