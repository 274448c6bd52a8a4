/*
 * Runs the statement trees of a script's dated events along one simulated path and leaves the
 * results in numbered variable slots. For each event run_events sets the index and date that
 * market reads and payments use, then walk dispatches on the node kind. Operands travel over one
 * value stack: a visit pushes its result, an eval helper takes what lies above its mark, and each
 * statement cuts the stack back. A node with a compiled program runs instead as flat instructions
 * over a separate array of numbers, charged in one sum. Operations and array elements draw on a
 * shared allowance, and variables carry over between events until reset.
 */
#include "scripting/visitors/evaluator.hpp"

#include <cmath>
#include <cstdint>
#include <limits>

#include "ad/tape.hpp"
#include "scripting/data/compiled_program.hpp"
#include "scripting/data/script_positions.hpp"
#include "scripting/nodes/event.hpp"
#include "scripting/nodes/node.hpp"
#include "scripting/visitors/recorded.hpp"
#include "time/day_counter.hpp"
#include "utils/cv_error.hpp"

namespace corvane {
namespace {

constexpr double kEqualityTolerance = std::numeric_limits<double>::epsilon();

}  // namespace

ScriptEvaluator::ScriptEvaluator(std::size_t variable_count) : variables_(variable_count) {
  // Deep enough for ordinary expressions, so a path rarely grows it, and small enough to
  // come from the allocator's fast per-thread cache.
  stack_.reserve(16);
}

// Keeps the pointer without owning it, so the programs must outlive their use here; null sends
// every node through the tree walk. The number array is sized now because run_numbers writes
// through a raw pointer with no bounds check. It only grows, so switching to shallower programs
// keeps the room.
void ScriptEvaluator::set_programs(const CompiledPrograms* programs) {
  programs_ = programs;
  if (programs_ != nullptr && numbers_.size() < programs_->stack_depth) {
    numbers_.resize(programs_->stack_depth);
  }
}

// Clears what one path builds up: variables, stacks, event position, captured and recorded
// payments, and both counters. Limits, work allowance and programs stay. A statement that throws
// leaves its operands on the stacks, and this is where they go.
void ScriptEvaluator::reset() {
  for (Value& v : variables_) v = Value();
  stack_.clear();
  truths_.clear();
  event_index_ = 0;
  event_date_ = Date();
  captured_.reset();
  recorded_.clear();
  operations_ = 0;
  elements_ = 0;
  // Has to follow the zeroing of the element count, since the cap is computed from it; computed
  // earlier, the new path would start with the room the last one left.
  update_operation_cap();
}

void ScriptEvaluator::set_limits(const EvaluationLimits& limits) {
  limits_ = limits;
  update_operation_cap();
}

void ScriptEvaluator::set_work_allowance(std::uint64_t steps) {
  work_allowance_ = steps;
  update_operation_cap();
}

// Elements and operations share the work allowance, so each element counted lowers the room for
// operations. With a limit of 1000 operations, an allowance of 600 and 450 elements counted, 150
// is left and becomes the cap. Once the elements reach the allowance the cap is 0, as the unsigned
// subtraction would otherwise wrap to a huge number. Whatever changes the limits, the allowance or
// the element count must call this again.
void ScriptEvaluator::update_operation_cap() {
  const std::uint64_t left = elements_ < work_allowance_ ? work_allowance_ - elements_ : 0;
  operation_cap_ = std::min<std::uint64_t>(limits_.operations, left);
}

// The path's own limit names itself first, so a run that passes it fails as it did before
// the evaluation's work was bounded.
void ScriptEvaluator::throw_operations_passed() const {
  if (operations_ > limits_.operations) {
    throw CvError::evaluation("script operations on one path exceed the limit of " +
                              std::to_string(limits_.operations));
  }
  // The cap is the smaller of the path's limit and what the allowance leaves, so a run that passed
  // the cap but not the path's limit has used up the allowance.
  throw work_limit_error(limits_.work);
}

void ScriptEvaluator::count_elements(std::size_t n) {
  elements_ += n;
  if (elements_ > limits_.array_elements) {
    throw CvError::evaluation("array elements on one path exceed the limit of " +
                              std::to_string(limits_.array_elements));
  }
  // The first test keeps the subtraction in the second from wrapping. With an allowance of 100 and
  // 40 elements counted, 60 operations still pass and 61 fail, so a path that used its operations
  // first is stopped here by its elements.
  if (elements_ > work_allowance_ || operations_ > work_allowance_ - elements_) throw work_limit_error(limits_.work);
  update_operation_cap();
}

Value ScriptEvaluator::checked_array(std::vector<Value> elements) {
  Value array = Value::array(std::move(elements));
  if (array.nesting() > limits_.array_nesting) {
    throw CvError::evaluation("array nesting exceeds the limit of " + std::to_string(limits_.array_nesting) + " levels");
  }
  return array;
}

std::string ScriptEvaluator::variable_name(std::size_t slot) const {
  if (names_ != nullptr && slot < names_->size() && !(*names_)[slot].empty()) return (*names_)[slot];
  return "in slot " + std::to_string(slot);
}

// A name's position in the list is its slot. Names beyond the slots in use are left out, and when
// a name occurs twice the map keeps the value of the lower slot, because emplace does not
// overwrite.
std::map<std::string, Value> ScriptEvaluator::visit_events(const EventStream& events,
                                                           const std::vector<std::string>& variable_names) {
  run_events(events, variable_names);
  std::map<std::string, Value> result;
  for (std::size_t slot = 0; slot < variable_names.size() && slot < variables_.size(); ++slot) {
    result.emplace(variable_names[slot], variables_[slot]);
  }
  return result;
}

// Does not reset anything: variables left by an earlier event, or an earlier call, are still
// readable, so a fresh path needs reset() first.
void ScriptEvaluator::run_events(const EventStream& events, const std::vector<std::string>& variable_names) {
  // Only the address is kept, so the caller's list must stay alive for as long as variable_name
  // may be asked for a name.
  names_ = &variable_names;
  const std::vector<Event>& list = events.events();
  for (std::size_t k = 0; k < list.size(); ++k) {
    event_index_ = k;
    event_date_ = list[k].date;
    try {
      run_statement(list[k].root);
    } catch (const CvError& e) {
      // Wraps the failure with the event's position and date, which the code below this level does
      // not put into its messages. Exceptions of other types pass through without that context.
      throw CvError::context("evaluating script event " + std::to_string(k) + " dated " + list[k].date.to_string(), e);
    }
  }
}

// The scenario holds one entry per event, in event order, so the answer depends on the index
// run_events has set. Both checks come before the indexing, which does no check of its own.
const SimulationData& ScriptEvaluator::current_market_data() const {
  if (scenario_ == nullptr) throw CvError::value_not_set("No scenario set");
  if (event_index_ >= scenario_->size()) {
    throw CvError::not_found("market data for script event " + std::to_string(event_index_) + "; scenario contains " +
                             std::to_string(scenario_->size()) + " events");
  }
  return (*scenario_)[event_index_];
}

void ScriptEvaluator::set_variable(std::size_t slot, Value value) {
  // Growing may move the whole vector, so a reference obtained from read_variable or
  // program_variable must not be used after a store to a new slot.
  if (slot >= variables_.size()) variables_.resize(slot + 1);
  variables_[slot] = std::move(value);
}

// Restores both stacks to their height on entry, whatever the statement pushed. This keeps a bare
// expression used as a statement from leaving a value that a later operand check would mistake for
// its own.
void ScriptEvaluator::run_statement(const Node& statement) {
  const std::size_t values = stack_.size();
  const std::size_t truths = truth_count();
  walk(statement);
  drop_values(values);
  drop_truths(truths);
}

void ScriptEvaluator::run_statements(const std::vector<Node>& statements, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to && i < statements.size(); ++i) run_statement(statements[i]);
}

// Success is judged by the stack having grown past its height on entry, not by its being
// non-empty: with two operands of an outer expression waiting, a node that pushes nothing still
// leaves two values, and the top one belongs to the outer expression. The message parts come
// separately so that they are joined only on failure.
Value ScriptEvaluator::eval_value(const Node& node, std::string_view user, std::string_view detail) {
  const std::size_t values = stack_.size();
  const std::size_t truths = truth_count();
  walk(node);
  if (stack_.size() > values) {
    Value v = std::move(stack_.back());
    drop_values(values);
    drop_truths(truths);
    return v;
  }
  throw_no_value(truths, user, detail);
}

// Tells two failures apart: the node left its result on the stack of smoothed truths, where a
// value was wanted, or it left nothing at all. The caller passes the truth count from before the
// walk and must not have cut that stack back yet.
void ScriptEvaluator::throw_no_value(std::size_t truths, std::string_view user, std::string_view detail) const {
  if (truth_count() > truths) {
    throw CvError::evaluation(std::string(user) + std::string(detail) +
                              " received a smoothed truth value, which only if, and, or and not take");
  }
  throw CvError::evaluation(std::string(user) + std::string(detail) + " received no value");
}

Dual ScriptEvaluator::eval_number(const Node& node, std::string_view user) {
  // Read in place: most operands are numbers, and moving each through a Value costs more
  // than the arithmetic it feeds.
  const std::size_t values = stack_.size();
  const std::size_t truths = truth_count();
  walk(node);
  if (stack_.size() <= values) throw_no_value(truths, user, {});
  const Value& top = stack_.back();
  if (!top.is_number()) {
    // Copied out first because the top value is a reference into the stack, and the drop on the
    // next line destroys what it refers to.
    const Value::Kind kind = top.kind();
    drop_values(values);
    drop_truths(truths);
    throw CvError::evaluation(std::string(user) + " expects a number, got " + std::string(describe(kind)));
  }
  Dual x = top.as_number();
  drop_values(values);
  drop_truths(truths);
  return x;
}

// Numbers are not converted: a condition that yields 1 fails here instead of counting as true.
bool ScriptEvaluator::eval_bool(const Node& node, std::string_view user) {
  Value v = eval_value(node, user);
  if (v.kind() != Value::Kind::Bool) {
    throw CvError::evaluation(std::string(user) + " expects a truth value, got " + std::string(describe(v.kind())));
  }
  return v.as_bool();
}

// Returns a copy of the elements, so callers may hold pointers into it while scripts change the
// variable. What a non-array leads to is the caller's matter: a loop runs no rounds, a statistic
// fails as empty.
std::vector<Value> ScriptEvaluator::eval_array_or_empty(const Node& node) {
  const std::size_t values = stack_.size();
  const std::size_t truths = truth_count();
  walk(node);
  std::vector<Value> elements;
  // Anything but an array reads as the empty array, as a missing one always has.
  if (stack_.size() > values && stack_.back().kind() == Value::Kind::Array) elements = stack_.back().elements();
  drop_values(values);
  drop_truths(truths);
  return elements;
}

void ScriptEvaluator::const_visit(const Node& node) { walk(node); }

void ScriptEvaluator::walk(const Node& node) {
  // Program id 0 means the node has none. When run_program declines, nothing has been charged or
  // pushed, so the ordinary walk below can take the same node from the start.
  if (programs_ != nullptr && node.program() != 0 && run_program(node.program())) return;
  count_operation();
  switch (node.kind()) {
    case NodeKind::Block: run_statements(node.children(), 0, node.children().size()); return;
    case NodeKind::Variable: visit_variable(node); return;
    case NodeKind::Constant: push_number(Dual::constant(node.value())); return;
    case NodeKind::String: push(Value::string(node.text())); return;
    case NodeKind::Spot:
    case NodeKind::Df:
    case NodeKind::RateIndex: visit_market(node); return;
    case NodeKind::Pays: visit_pays(node); return;
    case NodeKind::Add:
    case NodeKind::Sub:
    case NodeKind::Mul:
    case NodeKind::Div:
    case NodeKind::Pow: visit_arithmetic(node); return;
    case NodeKind::Min:
    case NodeKind::Max: visit_min_max(node); return;
    case NodeKind::Exp: {
      const Dual x = eval_number(node.children().at(0), "exp");
      push_number(recorded(exp(x), x));
      return;
    }
    case NodeKind::Log: {
      const Dual x = eval_number(node.children().at(0), "ln");
      push_number(recorded(log(x), x));
      return;
    }
    case NodeKind::Neg: {
      const Dual x = eval_number(node.children().at(0), "negation");
      push_number(recorded(-x, x));
      return;
    }
    case NodeKind::Fif: visit_fif(node); return;
    case NodeKind::Cvg: visit_cvg(node); return;
    case NodeKind::Assign: visit_assign(node); return;
    case NodeKind::Append: visit_append(node); return;
    case NodeKind::Mean:
    case NodeKind::Std: visit_statistic(node); return;
    case NodeKind::Index: visit_index(node); return;
    case NodeKind::True:
    case NodeKind::False: visit_truth_literal(node); return;
    case NodeKind::Equal:
    case NodeKind::NotEqual:
    case NodeKind::Superior:
    case NodeKind::SuperiorOrEqual:
    case NodeKind::Inferior:
    case NodeKind::InferiorOrEqual: visit_comparison(node); return;
    case NodeKind::And:
    case NodeKind::Or:
    case NodeKind::Not: visit_logic(node); return;
    case NodeKind::If: visit_if(node); return;
    case NodeKind::For: visit_for(node); return;
    case NodeKind::Range: visit_range(node); return;
    case NodeKind::Array: visit_array(node); return;
  }
}

void ScriptEvaluator::visit_variable(const Node& node) {
  const VarData& var = node.var_data();
  if (!var.slot) throw CvError::value_not_set("Variable " + var.name + " not indexed");
  if (*var.slot >= variables_.size() || variables_[*var.slot].kind() == Value::Kind::Empty) {
    throw CvError::value_not_set("Variable " + var.name + " not initialized");
  }
  const Value& value = variables_[*var.slot];
  // Counted before the push, so an array that would pass the limit is refused before it is copied
  // onto the stack.
  count_elements(value.element_count());
  push(value);
}

// Gives the variable in place where visit_variable would push a copy. It bypasses walk, so it
// counts the operation itself and charges the same elements, which keeps a script's cost the same
// by either route. The reference holds only until the slot is stored to or the slots grow.
const Value& ScriptEvaluator::read_variable(const Node& node) {
  count_operation();
  const VarData& var = node.var_data();
  if (!var.slot) throw CvError::value_not_set("Variable " + var.name + " not indexed");
  if (*var.slot >= variables_.size() || variables_[*var.slot].kind() == Value::Kind::Empty) {
    throw CvError::value_not_set("Variable " + var.name + " not initialized");
  }
  const Value& value = variables_[*var.slot];
  count_elements(value.element_count());
  return value;
}

void ScriptEvaluator::visit_market(const Node& node) {
  const SimulationData* data = nullptr;
  switch (node.kind()) {
    case NodeKind::Spot: {
      const SpotData& spot = node.spot();
      if (!spot.request_index) throw CvError::value_not_set("Spot not indexed");
      data = &current_market_data();
      const bool pair = std::holds_alternative<FxPairTarget>(spot.target);
      push_number(pair ? data->get_fx(*spot.request_index) : data->get_spot(*spot.request_index));
      return;
    }
    case NodeKind::Df: {
      const DfData& df = node.df();
      if (!df.request_index) throw CvError::value_not_set("Df not indexed");
      push_number(current_market_data().get_df(*df.request_index));
      return;
    }
    // Only Spot, Df and RateIndex arrive here from walk, so the default case is RateIndex.
    default: {
      const RateIndexData& rate = node.rate_index();
      if (!rate.request_index) throw CvError::value_not_set("RateIndex not indexed");
      push_number(current_market_data().get_fwd(*rate.request_index));
      return;
    }
  }
}

void ScriptEvaluator::visit_pays(const Node& node) {
  // A payment pays the sum of its amounts.
  std::optional<Dual> amount;
  for (const Node& child : node.children()) {
    const Value v = eval_value(child, "payment");
    if (!v.is_number()) {
      throw CvError::evaluation("payment amount expects a number, got " + std::string(describe(v.kind())));
    }
    // The first amount is taken as it is instead of being added to a zero, so a payment with a
    // single amount adds no extra arithmetic step to the derivatives.
    amount = amount ? recorded(*amount + v.as_number(), *amount, v.as_number()) : v.as_number();
  }
  if (!amount) throw CvError::evaluation("payment expression produced no numeric value");
  push_number(pay(node.pays(), *amount));
}

// Gives the payment's value in units of the numeraire: an amount of 100 with a discount factor of
// 0.9 and a numeraire of 1.2 gives 75, multiplied by the FX rate if a currency is set. The weight
// enters the captured amount and the recorded payment, but not the returned value.
Dual ScriptEvaluator::pay(const PaysData& pays, const Dual& amount) {
  const Date date = pays.date ? *pays.date : event_date_;
  // Payments dated on or before the cutoff are worth zero. Leaving before the rest means they are
  // neither captured nor recorded and need no market data.
  if (cutoff_ && date <= *cutoff_) return Dual::constant(0.0);
  const Dual* weight = payment_weight();
  if (payment_target_ && pays.payment_index == payment_target_) {
    // Captures the amount before discounting and FX conversion, and adds up when the target
    // payment is reached more than once on the path.
    const Dual captured = weight != nullptr ? recorded(*weight * amount, *weight, amount) : amount;
    captured_ = captured_ ? recorded(*captured_ + captured, *captured_, captured) : captured;
  }
  const SimulationData& data = current_market_data();
  if (!pays.discount_request_index) throw CvError::value_not_set("Pays not indexed");
  const Dual& df = data.get_df(*pays.discount_request_index);
  Dual value;
  if (pays.currency) {
    if (!pays.fx_request_index) throw CvError::value_not_set("Pays FX not indexed");
    const Dual& fx = data.get_fx(*pays.fx_request_index);
    value = recorded(amount * df * fx / data.numeraire, amount, df, fx, data.numeraire);
  } else {
    value = recorded(amount * df / data.numeraire, amount, df, data.numeraire);
  }
  if (recording_) {
    const double w = weight != nullptr ? weight->value() : 1.0;
    recorded_.push_back({w * amount.value(), date, pays.currency, w * value.value()});
  }
  return value;
}

const Dual& ScriptEvaluator::program_variable(const Instruction& in) {
  if (in.index < variables_.size() && variables_[in.index].is_number()) [[likely]] {
    return variables_[in.index].as_number();
  }
  // The walk's failures, in its order: an empty slot, the elements an array copy would
  // count, then the operator's complaint.
  if (in.index >= variables_.size() || variables_[in.index].kind() == Value::Kind::Empty) {
    throw CvError::value_not_set("Variable " + programs_->names[in.name] + " not initialized");
  }
  const Value& value = variables_[in.index];
  count_elements(value.element_count());
  throw CvError::evaluation(std::string(in.user) + " expects a number, got " + std::string(describe(value.kind())));
}

// Charges the whole program before it runs, or does nothing and returns false. With a cap of 100
// and 95 operations used, a program of 5 still runs; one of 8 is left to the walk, which counts
// node by node and so fails at the operation that passes the limit. The first test keeps the
// subtraction from wrapping.
bool ScriptEvaluator::run_program(std::size_t id) {
  const CompiledProgram& program = programs_->programs[id];
  if (operations_ > operation_cap_ || operation_cap_ - operations_ < program.operations) return false;
  operations_ += program.operations;
  // Off the tape and without forward directions, recorded() makes every arithmetic result
  // the plain number as a constant, whatever its operands carry: plain numbers then do.
  if (!detail::directions_made.load(std::memory_order_relaxed) && Tape::recording_tape() == nullptr) {
    run_numbers<true>(program);
  } else {
    run_numbers<false>(program);
  }
  return true;
}

// The helpers of the two instruction loops are forced inline: called once per instruction,
// a call costs as much as the work.
[[gnu::always_inline]] inline const SimulationData& ScriptEvaluator::program_market(const SimulationData*& data) const {
  if (data == nullptr) data = &current_market_data();
  return *data;
}

[[gnu::always_inline]] inline const Dual& ScriptEvaluator::program_read(const Instruction& in,
                                                                       const SimulationData*& data) {
  switch (in.op) {
    case OpCode::Variable:
      if (in.index < variables_.size() && variables_[in.index].is_number()) [[likely]] {
        return variables_[in.index].as_number();
      }
      return program_variable(in);
    case OpCode::Spot: return program_market(data).get_spot(in.index);
    case OpCode::Fx: return program_market(data).get_fx(in.index);
    case OpCode::Df: {
      const std::vector<Dual>& list = program_market(data).discount_factors;
      // The call to program_market above has already filled in the data pointer, which is why the
      // fallback may use it directly. An index within the list avoids the getter call.
      return in.index < list.size() ? list[in.index] : data->get_df(in.index);
    }
    default: {
      const std::vector<Dual>& list = program_market(data).forward_rates;
      return in.index < list.size() ? list[in.index] : data->get_fwd(in.index);
    }
  }
}

[[gnu::always_inline]] inline void ScriptEvaluator::store_number(std::size_t slot, const Dual& x) {
  if (slot < variables_.size()) {
    variables_[slot].set_number(x);
  } else {
    set_variable(slot, Value(x));
  }
}

// The rarer instructions and payments, out of the loop: their expression temporaries
// would otherwise make every program's call set up their room.
[[gnu::noinline]] void ScriptEvaluator::program_pow(Dual* x) { *x = recorded(pow(x[0], x[1]), x[0], x[1]); }
[[gnu::noinline]] void ScriptEvaluator::program_exp(Dual* x) { *x = recorded(exp(*x), *x); }
[[gnu::noinline]] void ScriptEvaluator::program_log(Dual* x) { *x = recorded(log(*x), *x); }
[[gnu::noinline]] void ScriptEvaluator::program_pay(std::size_t payment, Dual* amount) {
  *amount = pay(programs_->payments[payment], *amount);
}

// Takes x, a, b and eps from `x` on and leaves the result in its place.
[[gnu::noinline]] void ScriptEvaluator::program_fif(Dual* operands) {
  // The first reference names the very place the result goes to. Each branch therefore writes it
  // last, and in the blend the right side is complete before the assignment replaces x.
  const Dual& x = operands[0];
  const Dual& a = operands[1];
  const Dual& b = operands[2];
  const Dual& eps = operands[3];
  // The same three cases as visit_fif, with the same comparisons at the edges. The two have to
  // change together, or a script's value would depend on whether its node was compiled.
  const double t = x.value() + eps.value() / 2.0;
  if (t > eps.value()) {
    operands[0] = a;
  } else if (t < 0.0) {
    operands[0] = b;
  } else {
    operands[0] = recorded(b + (a - b) * (x + eps * 0.5) / eps, a, b, x, eps);
  }
}

// Runs postfix code on the preallocated numbers. For 2 * x + 1 with x = 3 the array holds 2, then
// 2 3, then 6, then 6 1, and finally 7. Nothing checks the depth here, so the array must have the
// size set_programs gave it for these programs.
template <bool Plain>
void ScriptEvaluator::run_numbers(const CompiledProgram& program) {
  const Instruction* in = programs_->code.data() + program.begin;
  const Instruction* const end = programs_->code.data() + program.end;
  // Found on the first market read, where the walk would first ask for it.
  const SimulationData* data = nullptr;
  // Below `top` lie the numbers pushed and not yet taken.
  Dual* top = numbers_.data();
  for (; in != end; ++in) {
    switch (in->op) {
      case OpCode::Constant: *top++ = Dual::constant(in->value); break;
      case OpCode::Variable:
      case OpCode::Spot:
      case OpCode::Fx:
      case OpCode::Df:
      case OpCode::Forward: *top++ = program_read(*in, data); break;
      case OpCode::Add:
        --top;
        top[-1] = Plain ? Dual::constant(top[-1].value() + top[0].value()) : recorded(top[-1] + top[0], top[-1], top[0]);
        break;
      case OpCode::Sub:
        --top;
        top[-1] = Plain ? Dual::constant(top[-1].value() - top[0].value()) : recorded(top[-1] - top[0], top[-1], top[0]);
        break;
      case OpCode::Mul:
        --top;
        top[-1] = Plain ? Dual::constant(top[-1].value() * top[0].value()) : recorded(top[-1] * top[0], top[-1], top[0]);
        break;
      case OpCode::Div:
        --top;
        top[-1] = Plain ? Dual::constant(top[-1].value() / top[0].value()) : recorded(top[-1] / top[0], top[-1], top[0]);
        break;
      case OpCode::Pow: --top; program_pow(top - 1); break;
      case OpCode::Min:
      case OpCode::Max: {
        // Over every argument; on a tie the earlier one stays, derivatives and all.
        const bool is_min = in->op == OpCode::Min;
        // The instruction's count says how many of the topmost numbers are arguments. For min over
        // 5, 2 and 4 the first place goes from 5 to 2 and stays there, and the other two places
        // are then given up.
        Dual* first = top - in->count;
        for (Dual* x = first + 1; x != top; ++x) {
          if (is_min ? x->value() < first->value() : x->value() > first->value()) *first = *x;
        }
        top = first + 1;
        break;
      }
      case OpCode::Exp: program_exp(top - 1); break;
      case OpCode::Log: program_log(top - 1); break;
      case OpCode::Neg: top[-1] = Plain ? Dual::constant(-top[-1].value()) : recorded(-top[-1], top[-1]); break;
      // Four operands become one result: taking three off leaves the first operand, x, just below
      // the top, where program_fif reads all four and writes its answer.
      case OpCode::Fif: top -= 3; program_fif(top - 1); break;
      case OpCode::Pays: program_pay(in->index, top - 1); break;
      case OpCode::Store: --top; store_number(in->index, *top); break;
    }
  }
  // A program that stores has put its result into a slot and, like visit_assign, leaves nothing
  // behind. Otherwise the single number left is moved to the value stack, where the node's caller
  // looks for it.
  if (!program.stores) push_number(top[-1]);
}

void ScriptEvaluator::visit_arithmetic(const Node& node) {
  const std::string_view op = name(node.kind());
  // Operands run left to right as separate statements, so of two failing operands the left one is
  // reported, and the elements they count add up in a fixed order.
  const Dual a = eval_number(node.children().at(0), op);
  const Dual b = eval_number(node.children().at(1), op);
  switch (node.kind()) {
    case NodeKind::Add: push_number(recorded(a + b, a, b)); return;
    case NodeKind::Sub: push_number(recorded(a - b, a, b)); return;
    case NodeKind::Mul: push_number(recorded(a * b, a, b)); return;
    case NodeKind::Div: push_number(recorded(a / b, a, b)); return;
    default: push_number(recorded(pow(a, b), a, b)); return;
  }
}

void ScriptEvaluator::visit_min_max(const Node& node) {
  // Over every argument; on a tie the earlier one stays, derivatives and all.
  const bool is_min = node.kind() == NodeKind::Min;
  const std::string_view op = is_min ? "min" : "max";
  std::optional<Dual> best;
  for (const Node& child : node.children()) {
    Dual x = eval_number(child, op);
    // The first argument is accepted without a comparison. A NaN fails both comparisons, so it
    // stays if it comes first and is passed over if it comes later.
    if (!best || (is_min ? x.value() < best->value() : x.value() > best->value())) best = x;
  }
  if (!best) throw CvError::evaluation(std::string(op) + " received no arguments");
  push_number(*best);
}

void ScriptEvaluator::visit_fif(const Node& node) {
  const std::vector<Node>& c = node.children();
  const Dual x = eval_number(c.at(0), "fif");
  const Dual a = eval_number(c.at(1), "fif");
  const Dual b = eval_number(c.at(2), "fif");
  const Dual eps = eval_number(c.at(3), "fif");
  // Shifts x by half the width so that the blend runs over t from 0 to eps, that is x from -eps/2
  // to eps/2. With x = 0.1, eps = 1, a = 10 and b = 0, t is 0.6 and the result 10 * 0.6 = 6; above
  // the band it is a, below it b.
  const double t = x.value() + eps.value() / 2.0;
  if (t > eps.value()) {
    push_number(a);
  } else if (t < 0.0) {
    push_number(b);
  } else {
    push_number(recorded(b + (a - b) * (x + eps * 0.5) / eps, a, b, x, eps));
  }
}

void ScriptEvaluator::visit_cvg(const Node& node) {
  const std::vector<Node>& c = node.children();
  if (coverages_ != nullptr) {
    // Coverages worked out beforehand are found by the node's address, so the table fits only the
    // very tree it was made from; a copied tree misses it and parses the texts again.
    const auto it = coverages_->find(&node);
    if (it != coverages_->end()) {
      // The three texts count as the operations they would have been.
      for (std::size_t i = 0; i < 3; ++i) count_operation();
      push_number(Dual::constant(it->second));
      return;
    }
  }
  std::string texts[3];
  for (std::size_t i = 0; i < 3; ++i) {
    const Value v = eval_value(c.at(i), "cvg");
    if (v.kind() != Value::Kind::String) {
      throw CvError::evaluation("cvg expects a text, got " + std::string(describe(v.kind())));
    }
    texts[i] = v.as_string();
  }
  const Date start = Date::parse(texts[0], "%Y-%m-%d");
  const Date end = Date::parse(texts[1], "%Y-%m-%d");
  const DayCounter counter = DayCounter::parse(texts[2]);
  push_number(Dual::constant(counter.year_fraction(start, end)));
}

void ScriptEvaluator::visit_assign(const Node& node) {
  const std::vector<Node>& c = node.children();
  // Only a plain variable is a target: checked on this node, never remembered from an
  // earlier one.
  if (c.size() < 2 || c[0].kind() != NodeKind::Variable) throw CvError::evaluation("Invalid variable assignment");
  const VarData& target = c[0].var_data();
  if (!target.slot) throw CvError::value_not_set("Variable " + target.name + " not indexed");
  // The right side is complete before the slot is written, so x = x + 1 with x at 2 reads 2 and
  // stores 3. If the right side fails, the variable keeps its old value.
  Value value = eval_value(c[1], "assignment to ", target.name);
  set_variable(*target.slot, std::move(value));
}

void ScriptEvaluator::visit_append(const Node& node) {
  const std::vector<Node>& c = node.children();
  if (c.size() < 2 || c[0].kind() != NodeKind::Variable) throw CvError::evaluation("Invalid append target");
  const VarData& target = c[0].var_data();
  if (!target.slot) throw CvError::value_not_set("Variable " + target.name + " not indexed");
  Value element = eval_value(c[1], "append to ", target.name);
  // The resize has to come before the reference below is taken, since growing the vector would
  // leave it dangling.
  if (*target.slot >= variables_.size()) variables_.resize(*target.slot + 1);
  Value& slot = variables_[*target.slot];
  if (slot.kind() != Value::Kind::Array && slot.kind() != Value::Kind::Empty) {
    throw CvError::evaluation("Append on non-array");
  }
  // Charges one for the new entry plus the elements inside it. This and the nesting check come
  // before the variable is touched, so an append that is refused leaves an unset variable unset
  // and an array as it was.
  count_elements(1 + element.element_count());
  if (element.nesting() + 1 > limits_.array_nesting) {
    throw CvError::evaluation("array nesting exceeds the limit of " + std::to_string(limits_.array_nesting) + " levels");
  }
  if (slot.kind() == Value::Kind::Empty) {
    slot = Value::array({});
  }
  slot.append(std::move(element));
}

std::string ScriptEvaluator::empty_statistic_message(NodeKind kind) const {
  return kind == NodeKind::Mean ? "mean of empty array" : "std of empty array";
}

void ScriptEvaluator::visit_statistic(const Node& node) {
  const std::vector<Value> elements = eval_array_or_empty(node.children().at(0));
  // Points into the local copy of the elements, which must not change until the sums are done.
  // Entries that are not numbers are left out, also from the divisor, so an array holding only
  // texts fails as empty.
  std::vector<const Dual*> numbers;
  for (const Value& e : elements) {
    if (e.is_number()) numbers.push_back(&e.as_number());
  }
  if (numbers.empty()) throw CvError::evaluation(empty_statistic_message(node.kind()));
  const double n = static_cast<double>(numbers.size());
  Dual sum = Dual::constant(0.0);
  for (const Dual* x : numbers) sum = recorded(sum + *x, sum, *x);
  const Dual mean = recorded(sum / n, sum);
  if (node.kind() == NodeKind::Mean) {
    push_number(mean);
    return;
  }
  Dual squares = Dual::constant(0.0);
  // The deviation divides by n, not n - 1: for 1 and 3 the mean is 2, the squares add up to 2 and
  // the result is 1. The mean is listed among the operands because it depends on the same numbers
  // and carries derivatives of its own.
  for (const Dual* x : numbers) squares = recorded(squares + (*x - mean) * (*x - mean), squares, *x, mean);
  push_number(recorded(sqrt(squares / n), squares));
}

void ScriptEvaluator::visit_index(const Node& node) {
  const std::vector<Value> elements = eval_array_or_empty(node.children().at(0));
  const Dual index = eval_number(node.operand(), "array index");
  const Value& element = elements[array_position(index.value(), elements.size())];
  // An entry that was never given a value reads as an empty array. The element still lies in the
  // local copy, so it is pushed before that copy goes out of scope.
  push(element.kind() == Value::Kind::Empty ? Value::array({}) : element);
}

void ScriptEvaluator::visit_for(const Node& node) {
  // Loops over a copy taken at the start, so a body that appends to the array or reassigns it does
  // not change the number of rounds. After the loop the variable keeps the last element; over an
  // empty array it is not touched.
  const std::vector<Value> elements = eval_array_or_empty(node.operand());
  const VarData& var = node.var_data();
  if (!var.slot) throw CvError::value_not_set("Loop variable not indexed");
  for (const Value& element : elements) {
    // Each round costs an operation of its own, so a long loop with an empty body still runs into
    // the limit.
    count_operation();
    set_variable(*var.slot, element);
    run_statements(node.children(), 0, node.children().size());
  }
}

void ScriptEvaluator::visit_range(const Node& node) {
  const std::uint64_t a = range_bound(eval_number(node.children().at(0), "range").value());
  const std::uint64_t b = range_bound(eval_number(node.children().at(1), "range").value());
  // Both ends are included, so range(2, 5) gives 2, 3, 4, 5 and range(3, 3) one element. Reversed
  // bounds give an empty array, and leaving here also keeps the unsigned difference below from
  // wrapping.
  if (b < a) {
    push(Value::array({}));
    return;
  }
  // Both bounds lie in [0, 2^63 - 1], so b - a + 1 fits.
  const std::uint64_t n = b - a + 1;
  if (n > limits_.range_count) {
    throw CvError::evaluation("range exceeds the limit of " + std::to_string(limits_.range_count) + " elements");
  }
  // The range limit and the element count are both checked before memory is reserved, so an
  // oversized range fails without allocating.
  count_elements(n);
  std::vector<Value> elements;
  elements.reserve(n);
  for (std::uint64_t k = 0; k < n; ++k) {
    elements.push_back(Value::number(Dual::constant(static_cast<double>(a + k))));
  }
  push(Value::array(std::move(elements)));
}

void ScriptEvaluator::visit_array(const Node& node) {
  std::vector<Value> elements;
  elements.reserve(node.children().size());
  for (const Node& child : node.children()) {
    elements.push_back(eval_value(child, "array element"));
    count_elements(1);
  }
  push(checked_array(std::move(elements)));
}

void ScriptEvaluator::visit_truth_literal(const Node& node) { push(Value::boolean(node.kind() == NodeKind::True)); }

// Compares the plain values only, so no derivative passes through a condition. With a NaN on
// either side all six comparisons are false, NotEqual included, because the absolute difference is
// then NaN as well.
void ScriptEvaluator::visit_comparison(const Node& node) {
  const std::string_view op = name(node.kind());
  const double a = eval_number(node.children().at(0), op).value();
  const double b = eval_number(node.children().at(1), op).value();
  bool holds = false;
  switch (node.kind()) {
    case NodeKind::Equal: holds = std::fabs(a - b) < kEqualityTolerance; break;
    case NodeKind::NotEqual: holds = std::fabs(a - b) >= kEqualityTolerance; break;
    case NodeKind::Superior: holds = a > b; break;
    case NodeKind::SuperiorOrEqual: holds = a >= b; break;
    case NodeKind::Inferior: holds = a < b; break;
    default: holds = a <= b; break;
  }
  push(Value::boolean(holds));
}

void ScriptEvaluator::visit_logic(const Node& node) {
  const std::string_view op = name(node.kind());
  if (node.kind() == NodeKind::Not) {
    push(Value::boolean(!eval_bool(node.children().at(0), op)));
    return;
  }
  // Both sides always run: a failing right side fails the condition.
  const bool a = eval_bool(node.children().at(0), op);
  const bool b = eval_bool(node.children().at(1), op);
  push(Value::boolean(node.kind() == NodeKind::And ? (a && b) : (a || b)));
}

void ScriptEvaluator::visit_if(const Node& node) {
  const std::vector<Node>& c = node.children();
  if (c.empty()) return;
  // The children are the condition, the then-statements and the else-statements in one list. With
  // two then-statements and one else-statement there are 4 children and the else part starts at 3.
  // Without an else the start is the list's size, so the else range is empty, and the clamp keeps
  // both ranges within the list.
  const std::size_t else_start = std::min(node.if_data().else_start.value_or(c.size()), c.size());
  if (eval_bool(c[0], "if condition")) {
    run_statements(c, 1, else_start);
  } else {
    run_statements(c, else_start, c.size());
  }
}

}  // namespace corvane
