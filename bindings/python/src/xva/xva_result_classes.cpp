// The Python classes XvaResult and ExposureProfile: an XVA run's values, sensitivities and
// exposure profiles as lists and pandas DataFrames.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <string>

#include "conv/dataframe.hpp"
#include "enums/enum_class.hpp"
#include "lib/registration.hpp"
#include "xva/xva_result_holders.hpp"

namespace py = pybind11;

namespace corvane {

// Builds one exposure profile per cube, taking the cube's name as the netting set, then copies the
// values and sensitivities in the order of the run. The holder owns its strings and vectors.
XvaResultHolder xva_result_of(const ExposureResult& result) {
  XvaResultHolder out;
  for (const NpvCube& cube : result.cubes) {
    ExposureProfileHolder profile{cube.name, {}, {}, {}, {}};
    for (const Date d : cube.dates) profile.dates.push_back(d.to_string());
    // Held as a local object, so that the three curves can be moved out of it while the cube stays
    // const.
    auto profiles = cube.exposure_profiles();
    profile.epe = std::move(profiles.epe);
    profile.ene = std::move(profiles.ene);
    profile.ee = std::move(profiles.ee);
    out.exposures.push_back(std::move(profile));
  }
  // The first two fields are both strings, so swapping them would still compile; the xva_values
  // property unpacks them in this same order.
  for (const XvaValue& v : result.xva_values) out.xva_values.emplace_back(v.netting_set, v.measure, v.value);
  out.sensitivities = result.sensitivities;
  return out;
}

void register_xva_result(py::module_& scope) {
  py::options options;
  // Applies while `options` lives, so the docstrings below appear without pybind11's generated
  // signatures.
  options.disable_function_signatures();
  py::class_<XvaResultHolder> cls(scope, "XvaResult", "Result of an XVA engine run.", py::is_final());
  forbid_weak_references(cls);
  forbid_construction(cls);
  cls.def_property_readonly(
      "xva_values",
      [](const XvaResultHolder& self) {
        // The three lists grow in step, one row per value, and a run without values gives three
        // empty columns. They are built anew on every access, so changing a returned frame leaves
        // the result as it was.
        py::list sets, measures, values;
        for (const auto& [set, measure, value] : self.xva_values) {
          sets.append(set);
          measures.append(measure);
          values.append(value);
        }
        return dataframe({{"netting_set", sets}, {"measure", measures}, {"value", values}});
      },
      "XVA values as a DataFrame with columns netting_set/measure/value.");
  cls.def_property_readonly(
      "sensitivities",
      [](const XvaResultHolder& self) {
        py::list labels, values;
        for (const auto& [label, value] : self.sensitivities) {
          labels.append(label);
          values.append(value);
        }
        return dataframe({{"parameter", labels}, {"value", values}});
      },
      "Sensitivities as a DataFrame with columns parameter/value.\n\n"
      "Each netting set's own inputs first, by set name, prefixed with it\n"
      "(clientA.CVA.credit_spread); then the market's inputs under their own\n"
      "labels, in label order, summed over the sets.");
  cls.def_property_readonly(
      "exposures",
      [](const XvaResultHolder& self) {
        py::list out;
        // The cast copies the profile, so a list entry stays valid after the result is gone. It
        // looks up the Python type when the property is read, so ExposureProfile must be
        // registered by then, not before this function runs.
        for (const ExposureProfileHolder& p : self.exposures) out.append(py::cast(p));
        return out;
      },
      "Per-netting-set exposure profiles.");
  cls.def("__repr__", [](const XvaResultHolder& self) {
    // Counts rows rather than netting sets: two sets with three measures each show xva_values=6.
    return "XvaResult(xva_values=" + std::to_string(self.xva_values.size()) +
           ", exposures=" + std::to_string(self.exposures.size()) + ")";
  });
}

void register_exposure_profile(py::module_& scope) {
  py::options options;
  options.disable_function_signatures();
  py::class_<ExposureProfileHolder> cls(scope, "ExposureProfile",
                                        "Per-netting-set exposure profile (EPE / ENE / EE by date).", py::is_final());
  forbid_weak_references(cls);
  forbid_construction(cls);
  cls.def_property_readonly("netting_set", [](const ExposureProfileHolder& self) { return self.netting_set; });
  cls.def(
      "to_dataframe",
      [](const ExposureProfileHolder& self) {
        // The casts turn the vectors into Python lists through pybind11/stl.h; row k pairs
        // dates[k], passed as text, with entry k of each curve.
        return dataframe({{"date", py::cast(self.dates)},
                          {"epe", py::cast(self.epe)},
                          {"ene", py::cast(self.ene)},
                          {"ee", py::cast(self.ee)}});
      },
      "to_dataframe(self)\n--\n\nExposure profile as a DataFrame with columns date/epe/ene/ee.");
  cls.def("__repr__", [](const ExposureProfileHolder& self) {
    return "ExposureProfile(netting_set='" + self.netting_set + "', dates=" + std::to_string(self.dates.size()) + ")";
  });
}

}  // namespace corvane
