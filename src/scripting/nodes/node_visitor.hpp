// The two ways of walking a syntax tree: a NodeVisitor is a compile pass that may rewrite
// the nodes it visits; a NodeConstVisitor (an evaluator) only reads them. Failures are
// thrown as CvError.
//
//   class Counter final : public NodeConstVisitor { void const_visit(const Node& n) override; };
#pragma once

namespace corvane {

class Node;

class NodeVisitor {
 public:
  virtual ~NodeVisitor() = default;
  virtual void visit(Node& node) = 0;
};

class NodeConstVisitor {
 public:
  virtual ~NodeConstVisitor() = default;
  virtual void const_visit(const Node& node) = 0;
};

}  // namespace corvane
