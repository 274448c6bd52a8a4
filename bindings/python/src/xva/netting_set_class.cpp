// The Python class NettingSet: the trades of one client under one netting agreement with
// the client's CSA terms. Every trade is turned into claims once when the set is made, to
// refuse what a run could not value, and again by each run.
#include <pybind11/pybind11.h>

#include <string>
#include <utility>
#include <vector>

#include "conv/dict_bridge.hpp"
#include "conv/holders.hpp"
#include "conv/text_argument.hpp"
#include "enums/enum_class.hpp"
#include "lib/argument_error.hpp"
#include "lib/class_registry.hpp"
#include "lib/error_notes.hpp"
#include "lib/registration.hpp"
#include "trades/trade_holders.hpp"
#include "trades/trade_identity.hpp"
#include "xva/csa_terms_holder.hpp"
#include "xva/netting_set_holder.hpp"
#include "xva/trade_claim_list.hpp"

namespace py = pybind11;

namespace corvane {
namespace {

constexpr const char* kDoc =
    "NettingSet(name, trades, csa)\n--\n\n"
    "A group of trades under a single netting agreement (one client),\ncarrying the client's [`CsaTerms`].";

std::vector<ContingentClaim> trade_claims_of(py::handle trade) {
  const TradeHolder* holder = held<TradeHolder>(trade);
  if (holder == nullptr) throw py::type_error("NettingSet requires Trade objects, not bare instruments");
  const auto access = holder->bound.read("Trade");
  return claims(*holder);
}

NettingSetHolder make(std::string name, const py::object& trades, const CsaTermsHolder& csa) {
  // What iter() would refuse, said of the argument; an iterable whose own iteration fails
  // raises that failure.
  if (Py_TYPE(trades.ptr())->tp_iter == nullptr && !PySequence_Check(trades.ptr())) {
    throw wrong_argument("NettingSet()", "trades", "an iterable of Trade objects (a list, for example)", trades);
  }
  // A mapping iterates over its keys, so a book kept by identifier would otherwise be refused
  // one key at a time, as a trade that is a str.
  if (reads_as_object(trades)) {
    throw py::type_error(wrong_argument_message("NettingSet()", "trades", "an iterable of Trade objects", trades) +
                         ": a mapping gives its keys when iterated, so pass its values, as in "
                         "list(trades.values())");
  }
  NettingSetHolder holder{std::move(name), {}, csa.terms};
  for (py::handle item : py::iter(trades)) {
    // A book's trades fail with their products' messages: the note says which trade it was.
    call_noting_failure(
        [&] {
          if (!is_instance_of_class(item, "Trade")) {
            throw py::type_error("NettingSet requires Trade objects, not bare instruments");
          }
          (void)trade_claims_of(item);
        },
        [&] { return "while building netting set '" + holder.name + "', " + trade_description(item); });
    holder.trades.push_back(py::reinterpret_borrow<py::object>(item));
  }
  return holder;
}

}  // namespace

std::string xva_run_note(const std::string& netting_set, const std::optional<std::string>& trade_id) {
  std::string note = "while running XVA on netting set '" + netting_set + "'";
  if (trade_id) note += ", trade '" + *trade_id + "'";
  return note;
}

NettingSet build_netting_set(const NettingSetHolder& holder) {
  std::vector<ContingentClaim> all;
  for (const py::object& trade : holder.trades) {
    std::vector<ContingentClaim> claims = call_noting_failure(
        [&] { return trade_claims_of(trade); }, [&] { return xva_run_note(holder.name, trade_identifier(trade)); });
    all.insert(all.end(), std::make_move_iterator(claims.begin()), std::make_move_iterator(claims.end()));
  }
  return NettingSet::with_csa_terms(std::move(all), holder.csa);
}

void register_netting_set(py::module_& scope) {
  py::options options;
  options.disable_function_signatures();
  py::class_<NettingSetHolder> cls(scope, "NettingSet", kDoc, py::is_final());
  forbid_weak_references(cls);
  cls.def(py::init([](const TextArgument& name, const py::object& trades, const CsaTermsHolder& csa) {
            return make(name.text, trades, csa);
          }),
          py::arg("name"), py::arg("trades"), py::arg("csa"));
  cls.def("__len__", [](const NettingSetHolder& self) { return self.trades.size(); });
  cls.def_property_readonly("name", [](const NettingSetHolder& self) { return self.name; });
  // The count of trades, not their identifiers: a book's set may hold thousands, and reading
  // an identifier would tie the repr to the trades' thread.
  cls.def("__repr__", [](const NettingSetHolder& self) {
    return "NettingSet(name='" + self.name + "', trades=" + std::to_string(self.trades.size()) +
           ", csa=" + csa_terms_repr(self.csa) + ")";
  });
}

}  // namespace corvane
