/*
 * Turns the loose args and kwargs of a Python call into typed C++ values in two stages. The
 * CallArguments constructor first settles which value belongs to which parameter and rejects a
 * call of the wrong shape; the readers then convert one value at a time. Readers that take a
 * CallArguments look the value up by name, and most of them forward to an overload on the bare
 * handle, where the kind is checked. The slots hold borrowed handles, so the args tuple and kwargs
 * dict must stay alive until the last read.
 */
#include "trades/trade_arguments.hpp"

#include "conv/extract_dates.hpp"
#include "conv/extract_enums.hpp"
#include "conv/holders.hpp"
#include "conv/owned_items.hpp"
#include "conv/record_conversion.hpp"
#include "conv/python_text.hpp"
#include "lib/argument_error.hpp"
#include "trades/trade_holders.hpp"
#include "utils/internal_fault.hpp"

namespace py = pybind11;

namespace corvane {
namespace {

std::string in_quotes(std::string_view name) { return "'" + std::string(name) + "'"; }

}  // namespace

CallArguments::CallArguments(std::string_view callee, std::span<const Parameter> parameters, const py::args& args,
                             const py::kwargs& kwargs)
    : callee_(callee), parameters_(parameters), values_(parameters.size()) {
  const std::string function = std::string(callee) + "()";
  // Counts the parameters ahead of the first keyword-only one, which is the limit for positional
  // arguments. This relies on keyword-only parameters standing last in the table.
  std::size_t positional = 0;
  while (positional < parameters.size() && !parameters[positional].keyword_only) ++positional;
  // Must run before the copy below: values_ has one slot per parameter, and a surplus argument
  // would be written past its end.
  if (args.size() > positional) {
    // The wording follows Python's: with 13 parameters and none keyword-only, 14 values give
    // "takes at most 13 arguments (14 given)"; the word "positional" appears only when some
    // parameters are keyword-only.
    const char* kind = positional == parameters.size() ? " arguments (" : " positional arguments (";
    throw py::type_error(function + " takes at most " + std::to_string(positional) + kind +
                         std::to_string(args.size()) + " given)");
  }
  for (std::size_t i = 0; i < args.size(); ++i) values_[i] = args[i];
  for (const auto& [key, value] : kwargs) {
    // Python itself refuses non-str keywords before a call is made.
    const std::string name = utf8_text(key);
    std::size_t position = 0;
    while (position < parameters.size() && parameters[position].name != name) ++position;
    if (position == parameters.size()) {
      throw py::type_error(function + " got an unexpected keyword argument " + in_quotes(name));
    }
    // Positional values are already in their slots, so Swap("A", identifier="B") finds slot 0
    // taken and fails here. The test is for a null handle, so an explicit None also counts as a
    // value.
    if (values_[position]) throw py::type_error(function + " got multiple values for argument " + in_quotes(name));
    values_[position] = value;
  }
  // Runs once both sources are in, and reports the first gap in declaration order, counted from 1:
  // a Swap call lacking only maturity_date says "(pos 3)". None passes this check and is left for
  // the reader to judge.
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    if (parameters[i].required && !values_[i]) {
      throw py::type_error(function + " missing required argument " + in_quotes(parameters[i].name) + " (pos " +
                           std::to_string(i + 1) + ")");
    }
  }
}

std::size_t CallArguments::position(std::string_view name) const {
  for (std::size_t i = 0; i < parameters_.size(); ++i) {
    if (parameters_[i].name == name) return i;
  }
  // Reached only when the binding code asks for a name its own table lacks, so it is not reported
  // as the Python caller's TypeError.
  throw InternalFault(std::string(callee_) + "() has no parameter " + in_quotes(name));
}

namespace {

// The number of `value` as the interpreter's float conversion reads it, or nothing for a value
// of the wrong kind.
std::optional<double> number_of(py::handle value) {
  // -1.0 is both the error signal and an ordinary result, so only a pending Python exception tells
  // a failure from a genuine -1.0.
  const double number = PyFloat_AsDouble(value.ptr());
  if (number == -1.0 && PyErr_Occurred()) {
    // Only a wrong kind is the argument's fault; an error raised inside a user's
    // __float__ is that code's own and passes through as it was raised.
    if (!PyErr_ExceptionMatches(PyExc_TypeError)) throw py::error_already_set();
    // The pending TypeError is dropped so that the caller can raise its own, naming the parameter;
    // left set, it would disturb later Python calls.
    PyErr_Clear();
    return std::nullopt;
  }
  return number;
}

}  // namespace

std::string text_argument(py::handle value, std::string_view name) {
  if (!PyUnicode_Check(value.ptr())) throw argument_error(name, value, "str");
  return utf8_text(value);
}

double float_argument(py::handle value, std::string_view name) {
  if (const std::optional<double> number = number_of(value)) return *number;
  throw argument_error(name, value, "float");
}

std::optional<double> optional_float_argument(py::handle value, std::string_view name) {
  // Both tests are needed: a left-out argument arrives as a null handle, an explicit None as a
  // real object.
  if (!value || value.is_none()) return std::nullopt;
  if (const std::optional<double> number = number_of(value)) return *number;
  throw argument_error(name, value, "Optional[float]");
}

std::vector<py::object> list_argument(py::handle value, std::string_view name, std::string_view wanted) {
  // A str is refused first because it passes the sequence check, and "abc" would become three
  // items. The __iter__ test lets in iterables that are not sequences, such as generators and
  // sets.
  if (PyUnicode_Check(value.ptr()) || (!PySequence_Check(value.ptr()) && !py::hasattr(value, "__iter__"))) {
    throw argument_error_in_words(name, value, wanted);
  }
  return sequence_items(value);
}

std::vector<double> float_list_argument(py::handle value, std::string_view name) {
  // The items are owned references taken before any conversion, so a user's __float__ that alters
  // the original list cannot free an item still to be read.
  const std::vector<py::object> items = list_argument(value, name, "a list of numbers");
  std::vector<double> numbers;
  numbers.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::optional<double> number = number_of(items[i]);
    if (!number) throw argument_item_error(name, value, "List[float]", i, items[i]);
    numbers.push_back(*number);
  }
  return numbers;
}

std::string text_argument(const CallArguments& args, std::string_view name) {
  return text_argument(args.at(name), name);
}

double float_argument(const CallArguments& args, std::string_view name) { return float_argument(args.at(name), name); }

std::optional<double> optional_float_argument(const CallArguments& args, std::string_view name) {
  return optional_float_argument(args.at(name), name);
}

Frequency frequency_argument(const CallArguments& args, std::string_view name) {
  return frequency_argument(args.at(name), name);
}

Date date_argument(const CallArguments& args, std::string_view name) { return extract_date(args.at(name), name); }

std::optional<bool> optional_bool_argument(const CallArguments& args, std::string_view name) {
  if (!args.given(name)) return std::nullopt;
  const py::handle value = args.at(name);
  if (!PyBool_Check(value.ptr())) throw argument_error(name, value, "bool");
  // True and False are single objects in Python, so comparing the pointer is enough once the kind
  // is known.
  return value.ptr() == Py_True;
}

Frequency frequency_argument(py::handle value, std::string_view name) {
  const Frequency frequency = extract_frequency(value);
  // The value is of the right kind but unusable, hence ValueError and not TypeError.
  if (frequency == Frequency::OtherFrequency) {
    throw py::value_error(std::string(name) + " cannot be OtherFrequency: it has no schedule period");
  }
  return frequency;
}

RateConvention rate_convention_argument(const CallArguments& args, Frequency default_frequency) {
  const DayCounter day_counter =
      args.given("day_counter") ? extract_day_counter(args.at("day_counter")) : DayCounter::Actual360;
  const Compounding compounding =
      args.given("compounding") ? extract_compounding(args.at("compounding")) : Compounding::Simple;
  // Only a frequency given by the caller goes through the OtherFrequency check; default_frequency
  // is returned as it stands.
  const Frequency frequency =
      args.given("rate_frequency") ? frequency_argument(args, "rate_frequency") : default_frequency;
  return RateConvention{day_counter, compounding, frequency};
}

BondPricingAnchor pricing_anchor_argument(py::handle value) {
  // An existing anchor object is copied from its holder; anything else goes through the record
  // conversion. Both paths meet at validate(), so a held anchor is checked again too.
  const BondPricingAnchorHolder* held_anchor = held<BondPricingAnchorHolder>(value);
  const BondPricingAnchor anchor =
      held_anchor != nullptr ? held_anchor->value : from_py<BondPricingAnchor>(value, "bond pricing anchor");
  anchor.validate();  // a CvError, raised as CorvaneError with its display text
  return anchor;
}

}  // namespace corvane
