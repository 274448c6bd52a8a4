// The Python class MarketIndex: a frozen holder of one core market index. Unlike the
// enumeration classes its values carry data, so objects are not cached per value, there is
// no int(), and the hash covers the payload.
#include <pybind11/pybind11.h>

#include <array>
#include <string>
#include <string_view>

#include "conv/corvane_error.hpp"
#include "conv/extract_enums.hpp"
#include "conv/holders.hpp"
#include "conv/python_text.hpp"
#include "enums/currency_traits.hpp"
#include "lib/registration.hpp"

namespace py = pybind11;

namespace corvane {
namespace {

// Relies on the plain kinds being numbered from 0 without gaps and on VIX being the last of them.
// A plain kind placed after VIX would be missing from parsing, from the error text and from the
// class constants.
constexpr std::size_t kPlainIndexCount = static_cast<std::size_t>(MarketIndexKind::VIX) + 1;

constexpr const char* kMarketIndexDoc =
    "A market index: rate indices (SOFR, ESTR, ...), equity underlyings, FX pairs, collateral\n"
    "curves, credit curves and custom curves.\n\n"
    "The plain indices are class constants (`MarketIndex.SOFR`, `MarketIndex.EURIBOR3m`, ...);\n"
    "the others are made by `equity`, `fx_pair`, `collateral`, `credit` and `other`.";

// Entry i is the name of the kind numbered i, which lets callers cast an index straight back to
// MarketIndexKind. The array holds views and copies no text.
std::array<std::string_view, kPlainIndexCount> plain_index_names() {
  std::array<std::string_view, kPlainIndexCount> names{};
  for (std::size_t i = 0; i < kPlainIndexCount; ++i) names[i] = kind_name(static_cast<MarketIndexKind>(i));
  return names;
}

// Compares the text with each plain name in turn, ignoring ASCII case, so "sofr" yields SOFR.
// Kinds that carry data, such as equities or FX pairs, are not reachable this way; their text ends
// in the error, which lists every accepted name.
MarketIndexHolder parse_plain_index(py::handle s) {
  const std::string text = utf8_text(s);
  const auto names = plain_index_names();
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (ascii_iequal(text, names[i])) return {MarketIndex(static_cast<MarketIndexKind>(i))};
  }
  throw CorvaneError::new_err("invalid MarketIndex '" + text + "' (expected one of: " + join_names(names) + ")");
}

// A name is kept byte for byte, so it must have a UTF-8 form: a str holding a lone
// surrogate is refused rather than stored in an escaped spelling that another name shares.
std::string index_name(py::handle name) {
  Py_ssize_t size = 0;
  const char* utf8 = PyUnicode_AsUTF8AndSize(name.ptr(), &size);
  if (utf8 == nullptr) {
    // The failed conversion leaves a Python exception pending. It has to be cleared before
    // utf8_text calls into the interpreter again and before a different error is thrown.
    PyErr_Clear();
    throw CorvaneError::new_err("invalid index name '" + utf8_text(name) + "': not valid UTF-8");
  }
  // The explicit size keeps embedded null characters: a three-character name with a null in the
  // middle is stored as three bytes, where a plain C string would stop after the first.
  return std::string(utf8, static_cast<std::size_t>(size));
}

// Serves both == and !=, with equal saying which result counts as true. For a != b with different
// values the inner comparison is false, and false == false returns True. For a foreign type it
// returns NotImplemented, so Python can try the other operand before falling back to identity.
py::object compare(const MarketIndexHolder& self, py::handle other, bool equal) {
  const MarketIndexHolder* index = held<MarketIndexHolder>(other);
  if (index == nullptr) return py::reinterpret_borrow<py::object>(Py_NotImplemented);
  return py::bool_((self.value == index->value) == equal);
}

void build_market_index_class(py::module_& scope) {
  py::options options;
  // The docstrings below start with their own signature line, so the one pybind11 generates would
  // be a duplicate. The setting lasts until options goes out of scope at the end of this function.
  options.disable_function_signatures();
  py::class_<MarketIndexHolder> cls(scope, "MarketIndex", kMarketIndexDoc, py::is_final());
  cls.def_static("parse", &parse_plain_index, py::arg("s"),
                 "parse(s)\n--\n\nReads a plain rate index name such as \"SOFR\" or \"EURIBOR3m\"; letters "
                 "match in any case.");
  // The py::str parameter makes pybind11 refuse an argument such as an int before the lambda runs,
  // so index_name deals only with text.
  cls.def_static(
      "equity", [](py::str name) { return MarketIndexHolder{MarketIndex::equity(index_name(name))}; },
      py::arg("name"), "equity(name)\n--\n\nAn equity underlying identified by name.");
  cls.def_static(
      "fx_pair",
      [](py::handle base, py::handle quote) {
        // Separate statements fix the order of conversion, which C++ leaves open for function
        // arguments. If both currencies are bad, the error is about base.
        const Currency b = extract_currency(base);
        const Currency q = extract_currency(quote);
        return MarketIndexHolder{MarketIndex::fx_pair(FxPair(b, q))};
      },
      py::arg("base"), py::arg("quote"), "fx_pair(base, quote)\n--\n\nA directed FX spot pair (1 base = x quote).");
  cls.def_static(
      "collateral",
      [](py::handle currency, py::handle collateral_currency) {
        const Currency c = extract_currency(currency);
        const Currency collateral = extract_currency(collateral_currency);
        return MarketIndexHolder{MarketIndex::collateral(c, collateral)};
      },
      py::arg("currency"), py::arg("collateral_currency"),
      "collateral(currency, collateral_currency)\n--\n\n"
      "Collateral discount curve for cashflows in `currency` posted under a\n"
      "CSA denominated in `collateral_currency`.");
  cls.def_static(
      "credit", [](py::str name) { return MarketIndexHolder{MarketIndex::credit(index_name(name))}; },
      py::arg("name"), "credit(name)\n--\n\nCredit curve of a reference entity, identified by name.");
  cls.def_static(
      "other", [](py::str name) { return MarketIndexHolder{MarketIndex::other(index_name(name))}; },
      py::arg("name"), "other(name)\n--\n\nA custom index identified by name.");
  cls.def("__str__", [](const MarketIndexHolder& m) { return m.value.to_string(); });
  cls.def("__repr__", [](const MarketIndexHolder& m) { return "MarketIndex('" + m.value.to_string() + "')"; });
  cls.def("__eq__", [](const MarketIndexHolder& a, py::handle b) { return compare(a, b, true); });
  cls.def("__ne__", [](const MarketIndexHolder& a, py::handle b) { return compare(a, b, false); });
  // pybind11 sets __hash__ to None on a class that defines __eq__ alone, so this definition keeps
  // indices usable as dict keys. Values that compare equal must give the same stable_hash.
  cls.def("__hash__", [](const MarketIndexHolder& m) { return python_hash(m.value.stable_hash()); });
  const auto names = plain_index_names();
  for (std::size_t i = 0; i < names.size(); ++i) {
    // The std::string supplies the terminating null that a string_view does not promise. Each
    // constant is its own object, so MarketIndex.parse("SOFR") equals MarketIndex.SOFR but should
    // not be tested with "is".
    cls.attr(std::string(names[i]).c_str()) = MarketIndexHolder{MarketIndex(static_cast<MarketIndexKind>(i))};
  }
  forbid_construction(cls);
}
}  // namespace

void register_market_index(py::module_& scope) { build_market_index_class(scope); }

}  // namespace corvane
