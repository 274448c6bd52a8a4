// The Python class QuoteStore: the quotes of one snapshot, made from a dict or a JSON file
// and read by identifier. It has no constructor: a store always comes from a record.
#include <pybind11/pybind11.h>

#include <string>

#include "enums/enum_class.hpp"
#include "conv/dataframe.hpp"
#include "conv/holders.hpp"
#include "conv/python_text.hpp"
#include "conv/record_conversion.hpp"
#include "conv/text_argument.hpp"
#include "lib/loader_made_class.hpp"
#include "lib/registration.hpp"
#include "market/market_holders.hpp"

namespace py = pybind11;

namespace corvane {
namespace {

// The settings LoaderMadeClass takes as its template argument. build_quote_store_class uses them
// for the class name, the class docstring and the refusal of direct calls, so the name is written
// once for all three.
struct QuoteStoreMaking {
  static constexpr const char* name = "QuoteStore";
  static constexpr const char* summary =
      "Market quotes with a reference date.\n\n"
      "Created from `{\"reference_date\": \"YYYY-MM-DD\", \"quotes\": [{\"identifier\": ..., \"mid\": ...}]}`.";
  // The class below has from_dict and from_json but no method that writes the record back.
  static constexpr bool writes_back = false;
  static std::string how_made(const char* gap) { return made_from_dict_or_json_file(name, gap); }
};

// A missing level becomes None, so it stays distinct from a level quoted at 0.0. Both branches are
// wrapped in py::object because the conditional operator needs one common type.
py::object optional_float(const std::optional<double>& level) {
  return level ? py::object(py::float_(*level)) : py::object(py::none());
}

// Turns the store's null answer into a CorvaneError that names the identifier, so callers can use
// the result without a check. The reference comes from the pointer the store hands out and is
// meant for use within the current call.
const Quote& find_quote(const QuoteStoreHolder& store, const std::string& identifier) {
  const Quote* quote = store.value.quote(identifier);
  if (quote == nullptr) throw CorvaneError::new_err("quote '" + identifier + "' was not found");
  return *quote;
}

// Looks up the quote before it examines the level, so an unknown identifier is reported first even
// when the level is wrong too. Both level errors repeat the caller's own spelling, not the lowered
// copy.
double level_value(const QuoteStoreHolder& store, const std::string& identifier, const std::string& level) {
  const Quote& quote = find_quote(store, identifier);
  std::string lowered = level;
  for (char& c : lowered) {
    // Lowers ASCII letters only, whatever the locale: 'B' is 66, and 66 - 65 + 97 gives 98, 'b'.
    // So "BID" and "Bid" select the bid, while other bytes stay as they are and fail the
    // comparisons below.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  std::optional<double> chosen;
  if (lowered == "mid") {
    chosen = quote.levels.mid;
  } else if (lowered == "bid") {
    chosen = quote.levels.bid;
  } else if (lowered == "ask") {
    chosen = quote.levels.ask;
  } else {
    throw CorvaneError::new_err("invalid quote level '" + level + "' (expected 'mid', 'bid', or 'ask')");
  }
  // A quote may exist without the chosen level. That is an error here, whereas `levels` and
  // `to_dataframe` show the gap as None.
  if (!chosen) throw CorvaneError::new_err("quote '" + identifier + "' has no " + level + " level");
  return *chosen;
}

py::object quotes_dataframe(const QuoteStoreHolder& store) {
  const auto quotes = store.value.sorted_quotes();
  // The lists have the same length and are filled by the same index, and a missing level still
  // takes its slot as None, so a row never shifts against its identifier.
  py::list identifiers(quotes.size()), mids(quotes.size()), bids(quotes.size()), asks(quotes.size());
  for (std::size_t i = 0; i < quotes.size(); ++i) {
    identifiers[i] = py::str(quotes[i]->identifier());
    mids[i] = optional_float(quotes[i]->levels.mid);
    bids[i] = optional_float(quotes[i]->levels.bid);
    asks[i] = optional_float(quotes[i]->levels.ask);
  }
  return dataframe({{"identifier", identifiers}, {"mid", mids}, {"bid", bids}, {"ask", asks}});
}

void build_quote_store_class(py::module_& scope) {
  py::options options;
  options.disable_function_signatures();
  // The docstring has to live only until this statement ends, because pybind11 copies the text
  // into the new type. A pointer into a temporary string is therefore enough.
  py::class_<QuoteStoreHolder> cls(scope, QuoteStoreMaking::name,
                                   LoaderMadeClass<QuoteStoreMaking>::class_doc().c_str(), py::is_final());
  // No py::init is defined for this class; instances come from the two static loaders below.
  LoaderMadeClass<QuoteStoreMaking>::refuse_calls(cls);
  forbid_weak_references(cls);
  cls.def_static(
      "from_dict",
      [](py::handle obj) {
        return QuoteStoreHolder{
            QuoteStore::from_records(from_py_argument<QuoteStoreRecords>(obj, "quotes", "QuoteStore.from_dict()"))};
      },
      py::arg("obj"), "from_dict(obj)\n--\n\nBuilds a quote store from a dict.");
  cls.def_static(
      "from_json",
      [](const TextArgument& path) {
        return QuoteStoreHolder{QuoteStore::from_records(from_json_file<QuoteStoreRecords>(path.text, "quotes"))};
      },
      py::arg("path"), "from_json(path)\n--\n\nLoads a quote store from a JSON file.");
  cls.def_property_readonly(
      "reference_date", [](const QuoteStoreHolder& s) { return DateHolder{s.value.reference_date()}; },
      "Reference date.");
  cls.def(
      "identifiers",
      [](const QuoteStoreHolder& s) {
        // One call supplies both the size and the entries, so the presized list is filled
        // completely.
        const auto identifiers = s.value.identifiers();
        py::list out(identifiers.size());
        for (std::size_t i = 0; i < identifiers.size(); ++i) out[i] = py::str(identifiers[i]);
        return out;
      },
      "identifiers(self)\n--\n\nSorted quote identifiers.");
  // With the default level, `value` gives the first entry of `levels`, except that a missing mid
  // raises an error instead of giving None. An argument such as an int is refused by pybind11
  // before the body runs.
  cls.def(
      "value",
      [](const QuoteStoreHolder& s, py::str identifier, py::str level) {
        return level_value(s, utf8_text(identifier), utf8_text(level));
      },
      py::arg("identifier"), py::arg("level") = "mid",
      "value(self, identifier, level=\"mid\")\n--\n\n"
      "Returns one quote level by identifier (`\"mid\"`, `\"bid\"`, or `\"ask\"`).");
  cls.def(
      "levels",
      [](const QuoteStoreHolder& s, py::str identifier) {
        const Quote& quote = find_quote(s, utf8_text(identifier));
        // Callers unpack the tuple by position, so the order mid, bid, ask is part of the
        // interface.
        return py::make_tuple(optional_float(quote.levels.mid), optional_float(quote.levels.bid),
                              optional_float(quote.levels.ask));
      },
      py::arg("identifier"), "levels(self, identifier)\n--\n\nReturns `(mid, bid, ask)` for one quote identifier.");
  cls.def("to_dataframe", &quotes_dataframe,
          "to_dataframe(self)\n--\n\n"
          "All quotes as a DataFrame with columns `identifier`, `mid`, `bid`,\n`ask`, sorted by identifier.");
  // Python also uses `__len__` for truth tests, so a store without quotes counts as false in `if
  // store:`.
  cls.def("__len__", [](const QuoteStoreHolder& s) { return s.value.size(); });
  cls.def("__repr__", [](const QuoteStoreHolder& s) {
    return "QuoteStore(reference_date='" + s.value.reference_date().to_string() +
           "', quotes=" + std::to_string(s.value.size()) + ")";
  });
}
}  // namespace

void register_quote_store(py::module_& scope) { build_quote_store_class(scope); }

}  // namespace corvane
