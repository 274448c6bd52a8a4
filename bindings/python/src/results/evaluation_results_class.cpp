// The Python class EvaluationResults: what every evaluation returns, made from a core result
// on the native road or by a Python pricer through the constructor.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cmath>
#include <map>
#include <string>

#include "conv/corvane_error.hpp"
#include "conv/dataframe.hpp"
#include "conv/extract_dates.hpp"
#include "conv/holders.hpp"
#include "conv/owned_items.hpp"
#include "conv/python_text.hpp"
#include "conv/record_conversion.hpp"
#include "enums/enum_class.hpp"
#include "lib/argument_error.hpp"
#include "lib/class_registry.hpp"
#include "lib/registration.hpp"
#include "lib/new_instance.hpp"
#include "lib/instance_dictionary.hpp"
#include "results/evaluation_results_holder.hpp"
#include "utils/number_text.hpp"
#include "utils/record_reader.hpp"

namespace py = pybind11;

namespace corvane {
namespace {

// Shared by the dict branch and the final refusal of extract_sensitivities, so a bad entry and a
// wrong container give the same text.
constexpr const char* kSensitivitiesMessage = "sensitivities must be a mapping or an iterable of (pillar, value) pairs";

// Reads one label and value, and reports a mismatch as nullopt instead of throwing, which leaves
// the decision to extract_sensitivities. The label must be a str; the value may be anything Python
// can turn into a float, such as an int.
std::optional<std::pair<std::string, double>> pillar_pair(py::handle label, py::handle value) {
  if (!PyUnicode_Check(label.ptr())) return std::nullopt;
  const double number = PyFloat_AsDouble(value.ptr());
  // PyFloat_AsDouble returns -1.0 on failure, but -1.0 is also a legitimate sensitivity. Only the
  // pending Python error tells the two apart, so ("1Y", -1.0) is accepted.
  if (number == -1.0 && PyErr_Occurred()) {
    // The pending error must go before control returns to code that raises its own exception or
    // carries on calling Python.
    PyErr_Clear();
    return std::nullopt;
  }
  return std::pair{utf8_text(label), number};
}

// A sequence of (label, value) tuples keeps its order; a dict is taken in label order, since
// its own order is whatever the caller's code happened to insert.
std::vector<std::pair<std::string, double>> extract_sensitivities(py::handle object) {
  // A str is a sequence too and is excluded here, so text falls through to the final refusal. A
  // dict goes to its own branch below. Sets and generators are not sequences and are refused as
  // well.
  if (!PyUnicode_Check(object.ptr()) && PySequence_Check(object.ptr()) && !PyDict_Check(object.ptr())) {
    std::vector<std::pair<std::string, double>> pairs;
    bool readable = true;
    // Reading a value may run the caller's code (__float__), which may change the
    // container: its items are read from owned copies.
    for (const py::object& item : sequence_items(object)) {
      std::optional<std::pair<std::string, double>> pair;
      // Each entry must be a tuple of exactly two items: [("1Y", 2.0)] is read, [["1Y", 2.0]] is
      // not. The items are borrowed from the tuple, which `item` keeps alive during the call.
      if (PyTuple_Check(item.ptr()) && PyTuple_GET_SIZE(item.ptr()) == 2) {
        pair = pillar_pair(PyTuple_GET_ITEM(item.ptr(), 0), PyTuple_GET_ITEM(item.ptr(), 1));
      }
      if (!pair) {
        readable = false;
        break;
      }
      pairs.push_back(std::move(*pair));
    }
    // One unreadable entry discards the whole list, never just that entry, and control runs on to
    // the throw at the end. An empty sequence is readable and gives an empty vector, which is not
    // the same as no sensitivities.
    if (readable) return pairs;
  }
  if (PyDict_Check(object.ptr())) {
    std::vector<std::pair<std::string, double>> pairs;
    for (const auto& [label, value] : dict_items(object)) {
      std::optional<std::pair<std::string, double>> pair = pillar_pair(label, value);
      if (!pair) throw CorvaneError::new_err(kSensitivitiesMessage);
      pairs.push_back(std::move(*pair));
    }
    // The comparison is by bytes, not by maturity: "10Y" comes before "1Y", because '0' sorts
    // before 'Y', and both come before "2Y".
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return pairs;
  }
  throw CorvaneError::new_err(kSensitivitiesMessage);
}


// A Python pricer's numbers are its own and are kept as given, NaN and infinities included
// (the repr shows them); the library's pricers are the ones held to finite results.
std::optional<double> optional_measure(py::handle value, const char* name) {
  if (value.is_none()) return std::nullopt;
  const double number = PyFloat_AsDouble(value.ptr());
  // The same -1.0 check as in pillar_pair, but a failure here throws an error that names the
  // parameter and carries the offending value.
  if (number == -1.0 && PyErr_Occurred()) {
    PyErr_Clear();
    throw argument_error(name, value, "Optional[float]");
  }
  return number;
}

// Used by the repr: a present number reads as Some(...) and an absent one as None, so the two
// cannot be confused even when the number is NaN.
std::string optional_text(const std::optional<double>& value) {
  return value ? "Some(" + debug_number_text(*value) + ")" : "None";
}

py::object optional_float(const std::optional<double>& value) {
  return value ? py::object(py::float_(*value)) : py::object(py::none());
}

// Sums duplicate pillars: ("1Y", 2.0), ("5Y", 1.0), ("1Y", 3.0) become 1Y 5.0 and 5Y 1.0. The
// stored pairs are left alone, and raw_sensitivities still returns them one by one. None means
// that no sensitivities were set, while an empty set gives a frame without rows.
py::object sensitivities_frame(const EvaluationResultsHolder& self) {
  if (!self.sensitivities) return py::none();
  std::map<std::string, double> totals;  // byte order of the label, the table's stated order
  // A label seen for the first time starts at 0.0 in the map, so the first addition needs no
  // special case.
  for (const auto& [label, sensitivity] : *self.sensitivities) totals[label] += sensitivity;
  py::list pillars, values;
  for (const auto& [label, total] : totals) {
    pillars.append(py::str(label));
    values.append(py::float_(total));
  }
  return dataframe({{"pillar", pillars}, {"value", values}});
}

// Turns rows into columns. Each pass of the loop appends one entry to each list, with None for an
// absent fixing or strike, which keeps the columns equally long. A new column needs its list, its
// append and its entry in the frame, where the order of the entries is written out.
py::object cashflows_frame(const EvaluationResultsHolder& self) {
  if (!self.cashflows) return py::none();
  py::list payment_date, type, amount, fixing, accrual_period, currency, caplet_strike, floorlet_strike, leg_index;
  for (const CashflowRow& row : *self.cashflows) {
    payment_date.append(py::str(row.payment_date));
    type.append(py::str(row.type));
    amount.append(py::float_(row.amount));
    fixing.append(optional_float(row.fixing));
    accrual_period.append(py::float_(row.accrual_period));
    currency.append(py::str(row.currency));
    caplet_strike.append(optional_float(row.caplet_strike));
    floorlet_strike.append(optional_float(row.floorlet_strike));
    leg_index.append(py::int_(row.leg_index));
  }
  return dataframe({{"payment_date", payment_date},
                    {"type", type},
                    {"amount", amount},
                    {"fixing", fixing},
                    {"accrual_period", accrual_period},
                    {"currency", currency},
                    {"caplet_strike", caplet_strike},
                    {"floorlet_strike", floorlet_strike},
                    {"leg_index", leg_index}});
}

// Checks and converts the constructor's arguments one after another, and the first bad one decides
// the error: identifier, then the measures in the order below, sensitivities, cashflows and
// finally evaluation_date. Nothing is returned until the last conversion has succeeded, so a
// half-filled record never reaches Python.
EvaluationResultsHolder construct(py::handle evaluation_date, py::handle identifier, py::handle price,
                                  py::handle yield_to_maturity, py::handle modified_duration, py::handle z_spread,
                                  py::handle oas, py::handle fair_rate, py::handle sensitivities, py::handle cashflows) {
  if (!PyUnicode_Check(identifier.ptr())) throw argument_error("identifier", identifier, "str");
  EvaluationResultsHolder results;
  results.identifier = utf8_text(identifier);
  results.price = optional_measure(price, "price");
  results.yield_to_maturity = optional_measure(yield_to_maturity, "yield_to_maturity");
  results.modified_duration = optional_measure(modified_duration, "modified_duration");
  results.z_spread = optional_measure(z_spread, "z_spread");
  results.oas = optional_measure(oas, "oas");
  results.fair_rate = optional_measure(fair_rate, "fair_rate");
  // None leaves the field unset, while an empty container sets it to an empty list. The properties
  // and the repr keep that difference.
  if (!sensitivities.is_none()) results.sensitivities = extract_sensitivities(sensitivities);
  // The rows come in the record form that CashflowRow::read describes further down.
  if (!cashflows.is_none()) results.cashflows = from_py<std::vector<CashflowRow>>(cashflows, "cashflows");
  results.evaluation_date = extract_date(evaluation_date, "evaluation_date");
  return results;
}

void build_evaluation_results_class(py::module_& scope) {
  py::options options;
  options.disable_function_signatures();
  // Unlike the market stores, this class is not final, so Python code may subclass it.
  // dynamic_attr gives each instance a `__dict__` for extra attributes, and the type setup hook
  // adjusts the type while pybind11 creates it.
  py::class_<EvaluationResultsHolder> cls(
      scope, "EvaluationResults",
      "EvaluationResults(evaluation_date, identifier, *, price=None, yield_to_maturity=None, modified_duration=None, "
      "z_spread=None, oas=None, fair_rate=None, sensitivities=None, cashflows=None)\n--\n\n"
      "Results of evaluating a trade.",
      py::dynamic_attr(), py::custom_type_setup(&collect_native_dictionary_only));
  forbid_weak_references(cls);
  // The C++ value is built in `__new__` rather than by a py::init constructor, so a subclass that
  // replaces `__init__` without calling the base version still holds a complete record. After the
  // first two arguments, the rest are accepted by keyword only.
  cls.def_static(
      "__new__",
      [](py::handle type, py::handle evaluation_date, py::handle identifier, py::handle price,
         py::handle yield_to_maturity, py::handle modified_duration, py::handle z_spread, py::handle oas,
         py::handle fair_rate, py::handle sensitivities, py::handle cashflows) {
        // Passing on the received `type` is what makes a call on a subclass produce an instance of
        // that subclass.
        return new_instance(type, construct(evaluation_date, identifier, price, yield_to_maturity, modified_duration,
                                            z_spread, oas, fair_rate, sensitivities, cashflows));
      },
      py::arg("cls"), py::arg("evaluation_date"), py::arg("identifier"), py::kw_only(), py::arg("price") = py::none(),
      py::arg("yield_to_maturity") = py::none(), py::arg("modified_duration") = py::none(),
      py::arg("z_spread") = py::none(), py::arg("oas") = py::none(), py::arg("fair_rate") = py::none(),
      py::arg("sensitivities") = py::none(), py::arg("cashflows") = py::none());
  // The record is complete after __new__; a subclass's __init__ may take what it likes.
  cls.def("__init__", [](const EvaluationResultsHolder&, const py::args&, const py::kwargs&) {});
  // This property and the ones after it have no setter, so the native fields stay as they were
  // built.
  cls.def_property_readonly(
      "identifier", [](const EvaluationResultsHolder& self) { return self.identifier; },
      "Evaluated instrument identifier.");
  cls.def_property_readonly(
      "evaluation_date", [](const EvaluationResultsHolder& self) { return DateHolder{self.evaluation_date}; },
      "Reference or as-of date of the evaluation.");
  // An unset measure reads as None, which stays distinct from a computed 0.0; the other measures
  // below follow the same rule.
  cls.def_property_readonly(
      "price", [](const EvaluationResultsHolder& self) { return optional_float(self.price); },
      "Net present value, if `\"Value\"` was requested.");
  cls.def_property_readonly(
      "yield_to_maturity", [](const EvaluationResultsHolder& self) { return optional_float(self.yield_to_maturity); },
      "Yield to maturity, if requested and supported by the pricer.");
  // Reads the same field as yield_to_maturity, so the two cannot disagree.
  cls.def_property_readonly(
      "ytm", [](const EvaluationResultsHolder& self) { return optional_float(self.yield_to_maturity); },
      "Alias for `yield_to_maturity`.");
  cls.def_property_readonly(
      "modified_duration", [](const EvaluationResultsHolder& self) { return optional_float(self.modified_duration); },
      "Modified duration, if requested and supported by the pricer.");
  cls.def_property_readonly(
      "z_spread", [](const EvaluationResultsHolder& self) { return optional_float(self.z_spread); },
      "Z-spread, if requested and supported by the pricer.");
  cls.def_property_readonly(
      "oas", [](const EvaluationResultsHolder& self) { return optional_float(self.oas); },
      "OAS, if requested and supported by the pricer.");
  cls.def_property_readonly(
      "fair_rate", [](const EvaluationResultsHolder& self) { return optional_float(self.fair_rate); },
      "Fair (par) rate, if `\"FairRate\"` was requested.");
  cls.def_property_readonly("sensitivities", &sensitivities_frame,
                            "Sensitivities as a DataFrame with columns pillar/value (duplicated\n"
                            "pillars summed, sorted by pillar), if `\"Sensitivities\"` was requested.");
  cls.def_property_readonly(
      "raw_sensitivities",
      [](const EvaluationResultsHolder& self) -> py::object {
        // Keeps duplicates and the stored order, which the `sensitivities` frame does not. The
        // list is built anew at each access, so appending to it in Python does not change the
        // record.
        if (!self.sensitivities) return py::none();
        py::list pairs;
        for (const auto& [label, sensitivity] : *self.sensitivities) pairs.append(py::make_tuple(label, sensitivity));
        return pairs;
      },
      "Raw sensitivities as an ordered list of `(pillar_label, exposure)` tuples.");
  cls.def_property_readonly("cashflows", &cashflows_frame,
                            "Cashflow table as a DataFrame, if `\"Cashflows\"` was requested.");
  // The two tables appear only as present or not: an empty but set list of sensitivities prints
  // true. Yield to maturity and modified duration are left out of the text.
  cls.def("__repr__", [](const EvaluationResultsHolder& self) {
    return "EvaluationResults(identifier='" + self.identifier + "', evaluation_date='" +
           self.evaluation_date.to_string() + "', price=" + optional_text(self.price) +
           ", z_spread=" + optional_text(self.z_spread) + ", OAS=" + optional_text(self.oas) +
           ", fair_rate=" + optional_text(self.fair_rate) +
           ", sensitivities=" + (self.sensitivities ? "true" : "false") +
           ", cashflows=" + (self.cashflows ? "true" : "false") + ")";
  });
}


}  // namespace

// Reads one cashflow row from a record. The field descriptions refer to members of x, so x exists
// before read_struct fills it. The type is accepted under "type" or "cashflow_type"; fixing and
// the strikes may be missing, and so may accrual_period and leg_index, which have defaults.
CashflowRow CashflowRow::read(RecordReader& r) {
  CashflowRow x;
  r.read_struct("CashflowInput",
                {required_field("payment_date", x.payment_date), required_field("type", x.type).alias("cashflow_type"),
                 required_field("amount", x.amount), optional_field("fixing", x.fixing),
                 defaulted_field("accrual_period", x.accrual_period), required_field("currency", x.currency),
                 optional_field("caplet_strike", x.caplet_strike), optional_field("floorlet_strike", x.floorlet_strike),
                 defaulted_field("leg_index", x.leg_index)});
  return x;
}

// Copies a core result into the plain holder behind the Python class. The sensitivity map becomes
// label and value pairs, and the cashflow columns become rows. `results` is taken by value, so its
// identifier can be moved out; the other fields are read in place and stay valid until the end.
EvaluationResultsHolder EvaluationResultsHolder::from_core(EvaluationResults results) {
  EvaluationResultsHolder out;
  out.price = results.price;
  out.yield_to_maturity = results.yield_to_maturity;
  out.modified_duration = results.modified_duration;
  out.z_spread = results.z_spread;
  out.oas = results.oas;
  out.fair_rate = results.fair_rate;
  out.identifier = std::move(results.identifier);
  if (results.sensitivities) {
    const SensitivityMap::Keys labels = results.sensitivities->instrument_keys();
    const auto& values = results.sensitivities->values();
    // Labels and values come from two separate containers, so the loop stops at the shorter one:
    // three labels and two values give two pairs, and neither index runs past its end.
    const std::size_t count = std::min(labels.size(), values.size());
    std::vector<std::pair<std::string, double>> pairs;
    pairs.reserve(count);
    for (std::size_t i = 0; i < count; ++i) pairs.emplace_back(labels[i], values[i]);
    out.sensitivities = std::move(pairs);
  }
  if (results.cashflows) {
    const CashflowsTable& table = *results.cashflows;
    std::vector<CashflowRow> rows;
    rows.reserve(table.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
      // Row i collects entry i of each column. The braces fill CashflowRow by position, so this
      // order must match the order in which its members are declared; swapping two members of the
      // same type would still compile. Dates and currencies become text here, the form in which
      // cashflows_frame passes them to Python.
      rows.push_back({table.payment_date[i].to_string(), table.type[i], table.amount[i], table.fixing[i],
                      table.accrual_period[i], std::string(as_str(table.currency[i])), table.caplet_strike[i],
                      table.floorlet_strike[i], table.leg_index[i]});
    }
    out.cashflows = std::move(rows);
  }
  out.evaluation_date = results.evaluation_date;
  return out;
}

namespace {

// An absent number passes, since there is nothing to judge; NaN and either infinity throw an error
// that names the quantity and the instrument.
void require_finite_measure(std::string_view what, const std::string& identifier, const std::optional<double>& number) {
  if (number && !std::isfinite(*number)) throw not_finite(what, identifier, *number);
}

}  // namespace

// Checks the scalar measures first and then the sensitivities in stored order, stopping at the
// first number that is not finite. The cashflow rows are not part of this check, and `construct`
// does not call it.
void EvaluationResultsHolder::require_finite() const {
  require_finite_measures(identifier, price, yield_to_maturity, modified_duration, z_spread, oas, fair_rate);
  if (sensitivities) {
    // The joined text is a temporary passed as a string_view; it lives until the call ends, which
    // is as long as the helper needs it.
    for (const auto& [label, value] : *sensitivities) require_finite_measure("Sensitivity to " + label, identifier, value);
  }
}

// Wraps a finished holder in the class found by name at call time, so register_evaluation_results
// must have run before. The name has to match the one given in build_evaluation_results_class, and
// the same holds for is_evaluation_results below.
py::object make_evaluation_results(EvaluationResultsHolder results) {
  return new_instance(registered_class("EvaluationResults"), std::move(results));
}

bool is_evaluation_results(py::handle object) { return is_instance_of_class(object, "EvaluationResults"); }

void register_evaluation_results(py::module_& scope) { build_evaluation_results_class(scope); }

}  // namespace corvane
