// ScriptEvaluator: the stack machine that runs a compiled script's events once, on one
// path's SimulationData, recording every arithmetic step on the calling thread's AD tape.
// SingleScenarioEvaluator decides ifs plainly; FuzzyEvaluator smooths them.
//
//   SingleScenarioEvaluator eval(variable_count);  eval.set_scenario(&path_data);
//   auto values = eval.visit_events(events, indexer.variable_names());
//
// Where the engine compiled a node's numeric subtree into a flat program
// (scripting/data/compiled_program.hpp), that program runs in its place, with the same
// numbers, tape nodes, counts and failures.
//
// Each operator takes exactly what its own children left on the stack and checks its
// kind, so an operand of the wrong kind is an Evaluation error naming the operator, and
// the values a statement leaves behind are dropped when it ends. Script text is
// untrusted: loops, ranges and arrays are bounded per path by EvaluationLimits, and the
// engine bounds a run further by what its earlier paths left of the evaluation's work.
//
// The machine (events, statements, operands and the dispatch by node kind) is defined in
// evaluator.cpp; the steps by concern beside it: evaluator_expressions.cpp (numbers and
// truth values), evaluator_statements.cpp (assignment, if, for), evaluator_arrays.cpp,
// evaluator_market.cpp (market reads, payments, year fractions), evaluator_limits.cpp
// (counting work against the limits) and evaluator_programs.cpp (the flat programs).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ad/dual.hpp"
#include "currencies/currency.hpp"
#include "scripting/data/simulation_data.hpp"
#include "scripting/data/value.hpp"
#include "scripting/nodes/node_visitor.hpp"
#include "scripting/evaluators/evaluation_limits.hpp"
#include "time/date.hpp"

namespace corvane {

class EventStream;
class InternalFault;
class Node;
enum class NodeKind : std::uint8_t;
struct CompiledProgram;
struct CompiledPrograms;
struct Instruction;
struct PaysData;

// One valued payment: the plain amount before discounting, the payment date, the named
// currency if any, and the plain deflated value.
struct RecordedPayment {
  double amount = 0.0;
  Date date;
  std::optional<Currency> currency;
  double value = 0.0;
};

class ScriptEvaluator : public NodeConstVisitor {
 public:
  explicit ScriptEvaluator(std::size_t variable_count);

  void const_visit(const Node& node) override;

  // Runs every event in order (a failure is CvError::Context "evaluating script event {k}
  // dated {date}") and returns each variable's final value by name; `variable_names` is
  // by slot.
  std::map<std::string, Value> visit_events(const EventStream& events, const std::vector<std::string>& variable_names);
  // The same run, leaving the values in variables(); `variable_names` must outlive it.
  virtual void run_events(const EventStream& events, const std::vector<std::string>& variable_names);

  const SimulationData& current_market_data() const;
  void set_variable(std::size_t slot, Value value);

  void set_scenario(const std::vector<SimulationData>* scenario) { scenario_ = scenario; }
  void set_payment_target(std::optional<std::size_t> target) { payment_target_ = target; }
  void set_cutoff_date(std::optional<Date> cutoff) { cutoff_ = cutoff; }
  // Room for `expected` payments is made ahead (up to a modest bound); it is no limit.
  void set_payment_recording(bool on, std::size_t expected = 0) {
    recording_ = on;
    if (on) recorded_.reserve(std::min<std::size_t>(expected, 4096));
  }
  void set_limits(const EvaluationLimits& limits);
  // The steps this run may take before its evaluation passes the work limit: what the
  // earlier paths left of it. Unbounded by default, for a run that is an evaluation of its
  // own. Kept through reset().
  void set_work_allowance(std::uint64_t steps);
  // The limit the evaluation's work is held to, and what to say of it when the run passes it:
  // limits.work and nothing by default. `detail` must outlive the runs; kept through reset().
  void set_work_limit(std::uint64_t limit, const std::function<std::string()>* detail);
  // The branches the last run held: 1 but where a smoothed evaluator split the path.
  virtual std::size_t branches_run() const { return 1; }
  // The steps of the run so far: operations and array elements.
  std::uint64_t work() const { return operations_ + elements_; }
  // The flat forms of the tree's numeric parts, run where a node names one; without them
  // (or for a node naming none) the tree is walked. The table must outlive the runs.
  void set_programs(const CompiledPrograms* programs);
  // Forgets everything one path left (variables, payments, counts), keeping the memory, so
  // that one evaluator serves path after path.
  virtual void reset();
  // Year fractions of cvg nodes whose texts were parsed once up front, keyed by node; a
  // node not in the table parses its texts when run. The table must outlive the runs.
  void set_coverages(const std::unordered_map<const Node*, double>* coverages) { coverages_ = coverages; }

  const std::vector<Value>& variables() const { return variables_; }
  const std::optional<Dual>& captured_payment() const { return captured_; }
  const std::vector<RecordedPayment>& recorded_payments() const { return recorded_; }
  // The first event at which the last run took a way at random for want of room to keep more
  // branches apart (FuzzyEvaluator); none for the plain evaluator.
  virtual std::optional<std::size_t> drawn_event() const { return std::nullopt; }
  // Whether the last run swept its result's adjoints branch by branch (FuzzyEvaluator), leaving
  // in the variables numbers without tape nodes and in the nodes recorded before the run the
  // adjoints a sweep from the mark is still to carry on.
  virtual bool swept_branches() const { return false; }

 protected:
  // The kinds the smoothed evaluator does differently.
  virtual void visit_comparison(const Node& node);
  virtual void visit_truth_literal(const Node& node);
  virtual void visit_logic(const Node& node);
  virtual void visit_if(const Node& node);
  // Whether a min or max of two arguments that splits (Node::splits) gives its first argument:
  // the plain evaluator takes the smaller (larger), the first on a tie.
  virtual bool take_first(const Node& node, const Dual& a, const Dual& b);
  // The probability weight of the branch being run; none in the plain evaluator.
  virtual const Dual* payment_weight() const { return nullptr; }
  virtual std::string empty_statistic_message(NodeKind kind) const;
  // The events from `first_event` on run once, in order, on the variables as they stand.
  void run_once(const EventStream& events, const std::vector<std::string>& variable_names,
                std::size_t first_event = 0);
  // Called as each event of a run begins, before its statements.
  virtual void begin_event(std::size_t /*event*/) {}
  // Forgets what one run of the events left (variables, stacks, the event reached), keeping
  // its payments, its counts and the memory.
  void clear_run();
  std::size_t current_event() const { return event_index_; }
  // Set while a run retraces a part of the path that runs before it went through already:
  // the payments there were counted by them, and are neither captured nor recorded again.
  bool retracing_ = false;

  // Smoothed truth values pending on their own stack (only the smoothed evaluator pushes
  // any), and dropping those a statement left. Not virtual: every statement asks.
  std::size_t truth_count() const { return truths_.size(); }
  void drop_truths(std::size_t count) {
    if (truths_.size() > count) truths_.resize(count);
  }

  // Evaluates an expression and takes the one value it left; `user` followed by `detail`
  // names the operator in messages ("Add", "assignment to " "x"), joined only when one
  // is thrown.
  Value eval_value(const Node& node, std::string_view user, std::string_view detail = {});
  Dual eval_number(const Node& node, std::string_view user);
  bool eval_bool(const Node& node, std::string_view user);
  // A comparison of its two children's numbers, decided exactly.
  bool comparison_holds(const Node& node);
  // One node, as const_visit does, without the virtual call: the evaluators recurse
  // through here.
  void walk(const Node& node);
  // Runs statements, dropping whatever each leaves behind.
  void run_statements(const std::vector<Node>& statements, std::size_t from, std::size_t to);
  void run_statement(const Node& statement);
  std::string variable_name(std::size_t slot) const;
  void count_operation() {
    if (++operations_ > operation_cap_) [[unlikely]] throw_operations_passed();
  }
  // What walking a plain variable yields, the walk's operation and element counts and
  // failures included, read in place instead of copied onto the stack.
  const Value& read_variable(const Node& node);
  std::vector<Value>& variables_mut() { return variables_; }
  void push(Value value) { stack_.push_back(std::move(value)); }
  void push_number(const Dual& x) { stack_.emplace_back(x); }
  std::size_t value_count() const { return stack_.size(); }
  const Value& top_value() const { return stack_.back(); }
  // Popped one by one: a statement leaves one value or none, and this stays inline where a
  // resize would not.
  void drop_values(std::size_t count) {
    while (stack_.size() > count) stack_.pop_back();
  }

  // The fault of a step handed a kind of node it does not take: a dispatch out of step with
  // the node kinds.
  static InternalFault not_this_step(const Node& node, std::string_view step);

  std::vector<Dual> truths_;

 private:
  // The error of an operand that left no value; `truths` is the truth count before it ran.
  [[noreturn]] void throw_no_value(std::size_t truths, std::string_view user, std::string_view detail) const;
  [[noreturn]] void throw_operations_passed() const;
  [[noreturn]] void throw_work_passed() const;
  void update_operation_cap();
  // Runs program `id` and leaves its number (unless it stores it); false, having done
  // nothing, when its operations would pass the limit, so that the walk fails where it does.
  bool run_program(std::size_t id);
  // The same instructions on AD numbers, as the walk records them, or, off the tape, on
  // plain ones.
  template <bool Plain>
  void run_numbers(const CompiledProgram& program);
  void program_pow(Dual* x);
  void program_exp(Dual* x);
  void program_log(Dual* x);
  void program_fif(Dual* operands);
  // fif(x, a, b, eps), walked or run as a program.
  static Dual smoothed_step(const Dual& x, const Dual& a, const Dual& b, const Dual& eps);
  void program_pay(std::size_t payment, Dual* amount);
  // A variable or market answer as the walk reads it; `data` is the event's market data,
  // found on the first read.
  const Dual& program_read(const Instruction& in, const SimulationData*& data);
  const SimulationData& program_market(const SimulationData*& data) const;
  void store_number(std::size_t slot, const Dual& x);
  const Dual& program_variable(const Instruction& in);
  // The rest of a payment once its amounts are summed: its deflated value.
  Dual pay(const PaysData& pays, const Dual& amount);
  void count_elements(std::size_t n);
  Value checked_array(std::vector<Value> elements);
  std::vector<Value> eval_array_or_empty(const Node& node);
  void visit_variable(const Node& node);
  // A variable's value, checked set and its elements counted, as every read of one takes it.
  const Value& variable_value(const Node& node);
  void visit_market(const Node& node);
  void visit_pays(const Node& node);
  void visit_arithmetic(const Node& node);
  void visit_min_max(const Node& node);
  void visit_unary(const Node& node);
  void visit_fif(const Node& node);
  void visit_cvg(const Node& node);
  void visit_assign(const Node& node);
  void visit_append(const Node& node);
  void visit_statistic(const Node& node);
  void visit_index(const Node& node);
  void visit_for(const Node& node);
  void walk_range_loop(const Node& node);
  // The numbers of range(a, b): its bounds evaluated and checked, its count checked against
  // the range limit and counted as elements built.
  struct RangeElements {
    std::uint64_t first;
    std::uint64_t count;
    Dual element(std::uint64_t k) const { return Dual::constant(static_cast<double>(first + k)); }
  };
  RangeElements range_elements(const Node& node);
  void visit_range(const Node& node);
  void visit_array(const Node& node);

  std::vector<Value> variables_;
  // The caller's names by slot, for messages while events run.
  const std::vector<std::string>* names_ = nullptr;
  const std::unordered_map<const Node*, double>* coverages_ = nullptr;
  const CompiledPrograms* programs_ = nullptr;
  std::vector<Value> stack_;
  // The programs' operands, sized once for the deepest of them.
  std::vector<Dual> numbers_;
  const std::vector<SimulationData>* scenario_ = nullptr;
  std::size_t event_index_ = 0;
  Date event_date_;
  std::optional<std::size_t> payment_target_;
  std::optional<Dual> captured_;
  std::vector<RecordedPayment> recorded_;
  std::optional<Date> cutoff_;
  bool recording_ = false;
  EvaluationLimits limits_;
  std::size_t operations_ = 0;
  std::size_t elements_ = 0;
  std::uint64_t work_allowance_ = std::numeric_limits<std::uint64_t>::max();
  std::optional<std::uint64_t> work_limit_;
  const std::function<std::string()>* work_detail_ = nullptr;
  // The operation count that fails the run: the path's limit, or less where the elements
  // counted leave less of the allowance. One comparison per operation covers both.
  std::uint64_t operation_cap_ = EvaluationLimits{}.operations;
};

// Plain evaluation: comparisons are crisp and an if runs one branch.
class SingleScenarioEvaluator final : public ScriptEvaluator {
 public:
  using ScriptEvaluator::ScriptEvaluator;
};

}  // namespace corvane
