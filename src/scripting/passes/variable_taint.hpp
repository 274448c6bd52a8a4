// VariableTaint: the variables of a script that some property of its values reaches, spread
// through assignments, appends and loop variables. A subclass says what the property is:
// which nodes give it to their value whatever their operands, and which ifs and loops give
// it to everything their statements write (an if whose branches run on some paths only, a
// loop whose rounds differ from path to path). A variable reached in any statement of any
// event counts as reached everywhere, since an event may read what a later one writes, and
// a loop body what its later rounds write. The walks go as deep as the trees, which the
// parser bounds.
//
//   class KinkTaint final : public VariableTaint { ... };   // spread(events) in its constructor
//   KinkTaint(events).variables();
#pragma once

#include <set>
#include <string>

namespace corvane {

class EventStream;
class Node;

class VariableTaint {
 public:
  virtual ~VariableTaint() = default;

  // The variables reached, by name.
  const std::set<std::string>& variables() const { return variables_; }
  // Whether the property reaches the value of `expression`: one of its nodes gives it, or
  // reads a variable reached.
  bool reaches(const Node& expression) const;

 protected:
  // Passes over the events until one reaches no new variable: each pass that goes on adds
  // one, so there are at most one more passes than variables. Called once, by the
  // subclass's constructor.
  void spread(const EventStream& events);

  // A node that gives the property to its value, whatever its operands.
  virtual bool source(const Node& node) const = 0;
  // Whether an if with this condition gives the property to every variable it writes.
  virtual bool branches(const Node& condition) const = 0;
  // Whether a loop over this range or array, not reached itself, gives the property to its
  // variable and to every variable its body writes.
  virtual bool loop_varies(const Node& iterable) const = 0;
  // Whether a loop whose range or array has the property gives it to every variable its body
  // writes, besides its own variable: so where rounds that differ from path to path matter.
  virtual bool rounds_branch() const { return true; }

 private:
  // `branched`: an if or a loop around the statement gives the property to what it writes.
  void statement(const Node& node, bool branched);
  void mark(const std::string& name);

  std::set<std::string> variables_;
  bool changed_ = false;
};

}  // namespace corvane
