/*
 * Bounds what one path may cost. Operations and array elements each have their own limit and also
 * share work_allowance_, so elements already charged lower the number of operations still allowed.
 * That remainder is kept in operation_cap_, which is recomputed whenever the limits, the allowance
 * or elements_ change.
 */
#include "scripting/evaluators/evaluator.hpp"

#include <cstdint>
#include <string>

#include "utils/cv_error.hpp"

namespace corvane {

void ScriptEvaluator::set_limits(const EvaluationLimits& limits) {
  limits_ = limits;
  update_operation_cap();
}

void ScriptEvaluator::set_work_allowance(std::uint64_t steps) {
  work_allowance_ = steps;
  update_operation_cap();
}

// These two values only shape the error message, so the cap stays as it is. The detail function is
// held by pointer and must live until the last possible throw.
void ScriptEvaluator::set_work_limit(std::uint64_t limit, const std::function<std::string()>* detail) {
  work_limit_ = limit;
  work_detail_ = detail;
}

void ScriptEvaluator::throw_work_passed() const {
  throw work_limit_error(work_limit_.value_or(limits_.work), work_detail_ != nullptr ? (*work_detail_)() : std::string());
}

void ScriptEvaluator::update_operation_cap() {
  // With an operation limit of 1000, an allowance of 600 and 100 elements, the cap is 500. With
  // 700 elements the test gives 0 instead of wrapping.
  const std::uint64_t left = elements_ < work_allowance_ ? work_allowance_ - elements_ : 0;
  operation_cap_ = std::min<std::uint64_t>(limits_.operations, left);
}

// The path's own limit names itself first, so a run that passes it fails as it did before
// the evaluation's work was bounded.
void ScriptEvaluator::throw_operations_passed() const {
  if (operations_ > limits_.operations) {
    const std::size_t branches = branches_run();
    throw CvError::evaluation("script operations on one path exceed the limit of " + std::to_string(limits_.operations) +
                              (branches > 1 ? " over the " + std::to_string(branches) + " branches it ran" : ""));
  }
  throw_work_passed();
}

void ScriptEvaluator::count_elements(std::size_t n) {
  elements_ += n;
  if (elements_ > limits_.array_elements) {
    throw CvError::evaluation("array elements on one path exceed the limit of " +
                              std::to_string(limits_.array_elements));
  }
  // The first test guards the unsigned subtraction in the second. With an allowance of 100 and 60
  // elements, 40 operations pass and 41 throw.
  if (elements_ > work_allowance_ || operations_ > work_allowance_ - elements_) throw_work_passed();
  update_operation_cap();
}

Value ScriptEvaluator::checked_array(std::vector<Value> elements) {
  Value array = Value::array(std::move(elements));
  if (array.nesting() > limits_.array_nesting) {
    throw CvError::evaluation("array nesting exceeds the limit of " + std::to_string(limits_.array_nesting) + " levels");
  }
  return array;
}

}  // namespace corvane
