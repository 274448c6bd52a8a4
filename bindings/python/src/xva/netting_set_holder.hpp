// The C++ object behind a Python NettingSet: its name, the Trade objects themselves and a
// copy of the client's CSA terms; the claims are built anew by each run.
//
//   NettingSet core = build_netting_set(holder);
#pragma once

#include <pybind11/pybind11.h>

#include <optional>
#include <string>
#include <vector>

#include "xva/netting_set.hpp"

namespace corvane {

struct NettingSetHolder {
  std::string name;
  std::vector<pybind11::object> trades;
  CsaTerms csa;
};

// Every trade's claims, in trade order, under the CSA terms, for a run: the first trade's
// failure is raised with its text and class unchanged and the run's note naming the set and
// the trade (xva_run_note).
NettingSet build_netting_set(const NettingSetHolder& holder);

// The note on a failure of an XVA run: "while running XVA on netting set '{name}'", then
// ", trade '{identifier}'" when the failure is one trade's.
std::string xva_run_note(const std::string& netting_set, const std::optional<std::string>& trade_id);

}  // namespace corvane
