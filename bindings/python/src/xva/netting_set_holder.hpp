// The C++ object behind a Python NettingSet: its name, the Trade objects themselves and a
// copy of the client's CSA terms; the claims are built anew by each run.
//
//   NettingSet core = build_netting_set(holder);
#pragma once

#include <pybind11/pybind11.h>

#include <string>
#include <vector>

#include "xva/netting_set.hpp"

namespace corvane {

struct NettingSetHolder {
  std::string name;
  std::vector<pybind11::object> trades;
  CsaTerms csa;
};

// Every trade's claims, in trade order, under the CSA terms; the first trade's failure is
// raised unchanged.
NettingSet build_netting_set(const NettingSetHolder& holder);

}  // namespace corvane
