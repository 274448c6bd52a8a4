/*
 * Turns a Python strike argument into a core Strike, and a Strike back into repr text.
 * extract_strike tries the forms in turn: the interpreter's float conversion for whatever is not a
 * str, the text "ATM", then a dict. strike_from_dict passes the dict as JSON to a record reader,
 * where read_strike picks the variant.
 */
#include "conv/extract_strike.hpp"

#include <pybind11/pybind11.h>

#include <array>
#include <cmath>
#include <string>

#include "conv/corvane_error.hpp"
#include "conv/python_text.hpp"
#include "conv/record_conversion.hpp"
#include "utils/cv_error.hpp"
#include "utils/number_text.hpp"
#include "utils/record_reader.hpp"

namespace py = pybind11;

namespace corvane {
namespace {

// read_strike switches on the index into this table, so the order here must match its cases: 0 is
// Absolute, 1 is Atm, and what remains is Relative.
constexpr std::array<VariantSpec, 3> kStrikeVariants = {{
    {"Absolute", VariantShape::Newtype},
    {"Atm", VariantShape::Unit},
    {"Relative", VariantShape::Newtype},
}};

Strike read_strike(RecordReader& r) {
  auto [variant, content] = r.read_variant(kStrikeVariants);
  switch (variant) {
    case 0: return Strike::absolute(content.read_double());
    case 1: return Strike::atm();
    default: return Strike::relative(content.read_double());
  }
}

bool is_atm_text(py::handle obj) {
  const std::string text = utf8_text(obj);
  if (text.size() != 3) return false;
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return lower(text[0]) == 'a' && lower(text[1]) == 't' && lower(text[2]) == 'm';
}

Strike strike_from_dict(py::handle obj) {
  JsonNode value = record_json(obj, "strike");
  try {
    const RecordDocument document = RecordDocument::from_python(std::move(value));
    RecordReader root = document.root();
    Strike strike = read_strike(root);
    document.finish();
    return strike;
  } catch (const CvError& e) {
    throw invalid_record_error("strike", e);
  }
}

}  // namespace

Strike extract_strike(py::handle obj) {
  // The interpreter's float conversion: float, int, bool, or anything with __float__ or
  // __index__; a str is not a number here.
  if (!PyUnicode_Check(obj.ptr())) {
    // -1.0 is both a valid strike and the conversion's error mark, so only a pending Python error
    // tells them apart. An int too large for a double, such as 10**400, fails here as well.
    const double value = PyFloat_AsDouble(obj.ptr());
    if (!(value == -1.0 && PyErr_Occurred())) {
      if (!std::isfinite(value)) {
        throw CorvaneError::new_err("invalid strike: " + std::string(std::isnan(value) ? "NaN" : "an infinite value") +
                                    " is not a strike level");
      }
      return Strike::absolute(value);
    }
    // The failed conversion left its error set; it must be cleared before the dict branch makes
    // further Python calls.
    PyErr_Clear();
  } else if (is_atm_text(obj)) {
    return Strike::atm();
  }
  if (PyDict_Check(obj.ptr())) return strike_from_dict(obj);
  throw CorvaneError::new_err("invalid strike: expected a float, 'ATM', or native tagged dict, got " +
                              python_type_name(obj));
}

// A dict counts by its kind alone, its content unread: {"Absolute": 0.04} gives true too.
bool is_strike_rule_argument(py::handle obj) {
  return PyDict_Check(obj.ptr()) || (PyUnicode_Check(obj.ptr()) && is_atm_text(obj));
}

std::string strike_repr(const Strike& strike) {
  switch (strike.kind()) {
    case StrikeKind::Absolute: return plain_number_text(strike.value());
    case StrikeKind::Atm: return "'ATM'";
    case StrikeKind::Relative: return "{'Relative': " + plain_number_text(strike.value()) + "}";
  }
  return "'ATM'";
}

}  // namespace corvane
