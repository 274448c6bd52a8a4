// The C++ objects behind a Python XvaResult and its ExposureProfile objects: self-contained
// copies of an engine result, never changed.
//
//   py::object result = py::cast(xva_result_of(engine_result));
#pragma once

#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "xva/engine/exposure_result.hpp"

namespace corvane {

struct ExposureProfileHolder {
  std::string netting_set;
  std::vector<std::string> dates;  // YYYY-MM-DD
  std::vector<double> epe;
  std::vector<double> ene;
  std::vector<double> ee;
};

struct XvaResultHolder {
  std::vector<std::tuple<std::string, std::string, double>> xva_values;
  // As the run orders them: each set's own inputs, then the market's.
  std::vector<std::pair<std::string, double>> sensitivities;
  std::vector<ExposureProfileHolder> exposures;
};

XvaResultHolder xva_result_of(const ExposureResult& result);

}  // namespace corvane
