// The Python class Simulation: the grid dates, the paths (a DataFrame, one row per path and
// one column per date) and, for a calibrated Hull-White model, the calibration diagnostics of
// a built Monte Carlo simulation.
#include <pybind11/pybind11.h>

#include <string>
#include <vector>

#include "conv/dataframe.hpp"
#include "conv/holders.hpp"
#include "enums/enum_class.hpp"
#include "explore/simulation_view.hpp"
#include "lib/registration.hpp"

namespace py = pybind11;

namespace corvane {
namespace {

// The name is used for the Python class, for the access checks and in the repr, so the three
// always agree.
constexpr const char* kName = "Simulation";

// Wraps each date in a DateHolder and builds a new list on each call, so a caller may change the
// list without touching the simulation.
py::list dates(const SimulationView& self) {
  // The access is a named local so that it lasts until the return; an unnamed one would end with
  // this statement, before the dates are read.
  const auto access = self.bound.read(kName);
  py::list out;
  for (const Date d : self.simulation->dates()) out.append(py::cast(DateHolder{d}));
  return out;
}

py::object paths(const SimulationView& self) {
  const auto access = self.bound.read(kName);
  std::vector<std::string> columns;
  columns.reserve(self.simulation->dates().size());
  // Labels are matched to the values by position, so they must stay in the order of the
  // simulation's own dates.
  for (const Date d : self.simulation->dates()) columns.push_back(d.to_string());
  return dataframe_of_rows(self.simulation->values().values(), columns);
}

py::object calibration_diagnostics(const SimulationView& self) {
  const auto access = self.bound.read(kName);
  // A null pointer gives None, but records that are present and empty still give a DataFrame, with
  // its eleven columns and no rows.
  if (self.calibration_records == nullptr) return py::none();
  // One list per column, filled in step: a record appends exactly once to each list, so row i of
  // the table is record i. A new column needs a list here, an append in the loop and an entry in
  // the table below.
  py::list identifier, expiry, t, big_t, market_vol, market_price, model_price, sigma, forward, strike, error;
  for (const HullWhiteCalibrationRecord& r : *self.calibration_records) {
    identifier.append(py::str(r.identifier));
    expiry.append(py::str(r.expiry.to_string()));
    t.append(r.t);
    big_t.append(r.big_t);
    market_vol.append(r.market_vol);
    market_price.append(r.market_price);
    model_price.append(r.model_price);
    sigma.append(r.calibrated_sigma);
    forward.append(r.forward_rate);
    strike.append(r.effective_strike);
    error.append(r.price_error());
  }
  // These keys are what Python callers select columns by. Four differ from the local lists: sigma,
  // forward, strike and error appear as calibrated_sigma, forward_rate, effective_strike and
  // price_error.
  return dataframe({{"identifier", identifier},
                    {"expiry", expiry},
                    {"t", t},
                    {"big_t", big_t},
                    {"market_vol", market_vol},
                    {"market_price", market_price},
                    {"model_price", model_price},
                    {"calibrated_sigma", sigma},
                    {"forward_rate", forward},
                    {"effective_strike", strike},
                    {"price_error", error}});
}

}  // namespace

void register_simulation(py::module_& scope) {
  // Works for as long as this object lives: pybind11 adds no signatures of its own, and the line
  // before `--` in a docstring serves as the signature instead.
  py::options options;
  options.disable_function_signatures();
  py::class_<SimulationView> cls(scope, kName, "A constructed Monte Carlo simulation.", py::is_final());
  forbid_weak_references(cls);
  forbid_construction(cls);  // views come only from a context's lookups and listings
  cls.def("dates", &dates, "dates(self)\n--\n\nSimulation dates.");
  cls.def("paths", &paths,
          "paths(self)\n--\n\nSimulated paths as a DataFrame: one row per path, one column per\nsimulation date (ISO "
          "strings).");
  cls.def("calibration_diagnostics", &calibration_diagnostics,
          "calibration_diagnostics(self)\n--\n\nHull-White calibration records as a DataFrame, or `None` for an "
          "uncalibrated model.\nColumns include market/model prices, sigma and the signed price error.");
  cls.def_property_readonly(
      "market_index",
      [](const SimulationView& self) {
        const auto access = self.bound.read(kName);
        return MarketIndexHolder{self.market_index};
      },
      "Simulated market index.");
  cls.def_property_readonly(
      "n_paths",
      [](const SimulationView& self) {
        const auto access = self.bound.read(kName);
        return self.simulation->n_paths();
      },
      "Number of simulated paths.");
  cls.def_property_readonly(
      "dt",
      [](const SimulationView& self) {
        const auto access = self.bound.read(kName);
        return self.simulation->dt();
      },
      "Time step between simulation dates, in years.");
  cls.def("__repr__", [](const SimulationView& self) {
    const auto access = self.bound.read(kName);
    return std::string(kName) + "(market_index='" + self.market_index.to_string() +
           "', n_paths=" + std::to_string(self.simulation->n_paths()) + ")";
  });
}

}  // namespace corvane
