// PricingContext.run_xva: checks its arguments, builds each netting set's claims under its
// name, then runs the XVA engine over the context's built market. The engine's workers never
// touch Python: the calling thread keeps the interpreter lock while it waits for them. A
// failure of one netting set or trade carries a note naming them.
#include <pybind11/pybind11.h>

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "context/context_methods.hpp"
#include "conv/corvane_error.hpp"
#include "conv/holders.hpp"
#include "lib/argument_error.hpp"
#include "lib/error_notes.hpp"
#include "xva/engine/xva_engine.hpp"
#include "xva/netting_set_failure.hpp"
#include "xva/netting_set_holder.hpp"
#include "xva/xva_config_holder.hpp"
#include "xva/xva_result_holders.hpp"

namespace py = pybind11;

namespace corvane {
namespace {

std::vector<const NettingSetHolder*> netting_set_list(py::handle obj) {
  constexpr std::string_view kType = "List[corvane.NettingSet]";
  if (py::isinstance<py::str>(obj) || !PySequence_Check(obj.ptr())) throw argument_error("netting_sets", obj, kType);
  const py::sequence sequence = py::reinterpret_borrow<py::sequence>(obj);
  std::vector<const NettingSetHolder*> out;
  std::size_t position = 0;
  for (py::handle item : sequence) {
    const NettingSetHolder* set = held<NettingSetHolder>(item);
    if (set == nullptr) throw argument_item_error("netting_sets", obj, kType, position, item);
    out.push_back(set);
    ++position;
  }
  return out;
}

py::object run_xva(const py::object& self_object, py::handle config, py::handle netting_sets) {
  const PricingContextHolder& self = context_self(self_object, "run_xva");
  const auto access = self.bound.read("PricingContext");
  const XvaConfigHolder* xva_config = held<XvaConfigHolder>(config);
  if (xva_config == nullptr) throw argument_error("config", config, "corvane.XvaConfig");
  XvaEngineConfig engine_config = xva_config->config;
  // Keeps the sets (and so their trades) alive while their claims are built.
  const py::object keep = py::reinterpret_borrow<py::object>(netting_sets);
  const std::vector<const NettingSetHolder*> sets = netting_set_list(netting_sets);
  self.require_initialized();
  if (engine_config.n_paths == 0) throw py::value_error("n_paths must be positive");

  NettingSets core;
  for (const NettingSetHolder* set : sets) {
    if (core.contains(set->name)) throw CorvaneError::new_err("duplicate netting set name '" + set->name + "'");
    core.emplace(set->name, build_netting_set(*set));
  }
  XvaEngine engine = XvaEngine::create(self.inner, std::move(engine_config));
  try {
    return py::cast(xva_result_of(engine.run(core)));
  } catch (const NettingSetFailure& failure) {
    rethrow_noted([&] { return xva_run_note(failure.netting_set(), failure.trade_id()); });
  }
}

}  // namespace

void add_run_xva_method(py::class_<PricingContextHolder>& cls) {
  cls.def("run_xva", &run_xva, py::arg("config"), py::arg("netting_sets"),
          "run_xva(self, config, netting_sets)\n--\n\n"
          "Runs the XVA engine.\n\n"
          "- `config`: an `XvaConfig` (models, paths, seed, frequency).\n"
          "- `netting_sets`: a list of `NettingSet`, each carrying its client's `CsaTerms`\n"
          "  (collateral treatment + credit/funding).");
}

}  // namespace corvane
