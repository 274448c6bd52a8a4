#include "scripting/evaluators/evaluator.hpp"

#include <string>

#include "ad/tape.hpp"
#include "scripting/data/compiled_program.hpp"
#include "scripting/evaluators/recorded.hpp"
#include "utils/cv_error.hpp"
#include "utils/internal_fault.hpp"

namespace corvane {

void ScriptEvaluator::set_programs(const CompiledPrograms* programs) {
  programs_ = programs;
  if (programs_ != nullptr && numbers_.size() < programs_->stack_depth) {
    numbers_.resize(programs_->stack_depth);
  }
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
      return in.index < list.size() ? list[in.index] : data->get_df(in.index);
    }
    case OpCode::Forward: {
      const std::vector<Dual>& list = program_market(data).forward_rates;
      return in.index < list.size() ? list[in.index] : data->get_fwd(in.index);
    }
    default: throw InternalFault("instruction " + std::to_string(static_cast<int>(in.op)) + " reads nothing");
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
  operands[0] = smoothed_step(operands[0], operands[1], operands[2], operands[3]);
}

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
      case OpCode::Fif: top -= 3; program_fif(top - 1); break;
      case OpCode::Pays: program_pay(in->index, top - 1); break;
      case OpCode::Store: --top; store_number(in->index, *top); break;
    }
  }
  if (!program.stores) push_number(top[-1]);
}

}  // namespace corvane
