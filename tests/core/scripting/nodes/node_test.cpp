/*
 * Pins down the tree node that scripts are parsed into: where its children live, how an if marks
 * the start of its else, what a copy carries over and which kinds refuse child operations. Trees
 * come from parse_script or from the node factories and are then changed in place through the
 * mutable accessors.
 */
#include "scripting/nodes/node.hpp"

#include <gtest/gtest.h>

#include "scripting/parsing/parser.hpp"
#include "support/script_support.hpp"
#include "utils/internal_fault.hpp"

namespace corvane {

TEST(Node, IfKeepsConditionThenAndElseAsChildrenWithTheElseStart) {
  const Node with_else = parse_script("if a > b { x = 1; y = 2; } else { x = 3; }").children()[0];
  // The children of an if are one flat list: the condition, the then statements, the else
  // statements. One condition and two then statements put the start of the else at index 3.
  EXPECT_EQ(with_else.children().size(), 4u);
  EXPECT_EQ(with_else.if_data().else_start, 3u);
  const Node without_else = parse_script("if a > b { x = 1; }").children()[0];
  EXPECT_FALSE(without_else.if_data().else_start);
  // An empty else still records a start, equal to the child count, which tells it from a missing
  // else.
  const Node empty_else = parse_script("if a > b { } else { }").children()[0];
  EXPECT_EQ(empty_else.children().size(), 1u);
  EXPECT_EQ(empty_else.if_data().else_start, 1u);
}

TEST(Node, ACopyIsDeepAndEqualInEveryField) {
  Node source = parse_script("for i in [1, 2] { s = a[i] + Df(\"2030-01-01\"); } if s > 0 { pays s in \"EUR\"; }");
  source.children_mut()[0].var_data().slot = 4;
  source.children_mut()[0].children_mut()[0].children_mut()[0].var_data().slot = 1;
  Node& if_node = source.children_mut()[1];
  if_node.if_data().assigned_slots = {1, 4};
  if_node.if_children()[1].pays().payment_index = 7;
  if_node.if_children()[0].set_crisp();
  Node copy = source.clone();
  EXPECT_EQ(copy, source);
  EXPECT_EQ(script_tree_text(copy), script_tree_text(source));
  EXPECT_TRUE(copy.children()[1].children()[0].crisp());
  // The same condition parsed afresh differs only by the missing crisp mark, so equality has to
  // compare that flag too.
  EXPECT_FALSE(parse_script("if s > 0 { }").children()[0].children()[0] == copy.children()[1].children()[0]);
  // For a loop, operand() is the array it runs over; growing it in the copy must leave the
  // source's two elements alone.
  copy.children_mut()[0].operand().children_mut().push_back(Node::constant(3.0));
  copy.children_mut()[1].if_children()[1].pays().payment_index = 8;
  EXPECT_FALSE(copy == source);
  EXPECT_EQ(source.children()[0].operand().children().size(), 2u);
  EXPECT_EQ(source.children()[1].children()[1].pays().payment_index, 7u);
}

TEST(Node, ChildListsOfVariablesAndLoopsLiveInTheirVarData) {
  Node loop = Node::for_loop("i", Node::operation(NodeKind::Array));
  loop.add_child(Node::variable("x"));
  // The array given to for_loop is not counted: the list holds the body only.
  EXPECT_EQ(loop.children_mut().size(), 1u);
  EXPECT_EQ(loop.var_data().children.size(), 1u);
  Node variable = Node::variable("x");
  EXPECT_TRUE(variable.children_mut().empty());
}

TEST(Node, LeafKindsAndIfRefuseChildOperationsAsInternalFaults) {
  const struct {
    Node node;
    const char* add;
    const char* get;
  } cases[] = {
      {Node::constant(1.0), "Cannot add child to constant node", "Cannot get children from constant node"},
      {Node::string("a"), "Cannot add child to string node", "Cannot get children from string node"},
      {Node::spot(std::string("X"), std::nullopt), "Cannot add child to spot node", "Cannot get children from spot node"},
      {Node::df(Date(2030, 1, 1), std::nullopt), "Cannot add child to df node", "Cannot get children from df node"},
      {Node::rate_index("X", Date(2030, 1, 1), Date(2030, 7, 1)), "Cannot add child to rate index node",
       "Cannot get children from rate index node"},
      {Node::truth(true), "Cannot add child to true node", "Cannot get children from true node"},
      {Node::truth(false), "Cannot add child to false node", "Cannot get children from false node"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.add);
    Node node = c.node;
    try {
      node.add_child(Node::constant(0.0));
      // Reached only when the call above returns without throwing.
      ADD_FAILURE();
    } catch (const InternalFault& f) {
      EXPECT_STREQ(f.what(), c.add);
    }
    try {
      (void)node.children_mut();
      ADD_FAILURE();
    } catch (const InternalFault& f) {
      EXPECT_STREQ(f.what(), c.get);
    }
  }
  // An if accepts add_child but refuses the plain children_mut; its children are changed through
  // if_children instead.
  Node if_node = Node::if_node(std::nullopt);
  if_node.add_child(Node::truth(true));
  EXPECT_THROW((void)if_node.children_mut(), InternalFault);
}

}  // namespace corvane
