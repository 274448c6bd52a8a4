// The Python classes VolatilitySurface and VolatilityCube: volatilities of a built surface or
// cube by expiry (a date or a period), underlying maturity (cubes) and smile key, and their
// pillars, as plain floats and DataFrames. The two share every member but `volatility`.
#include <pybind11/pybind11.h>

#include <optional>
#include <string>
#include <variant>

#include "conv/corvane_error.hpp"
#include "conv/dataframe.hpp"
#include "conv/extract_dates.hpp"
#include "conv/holders.hpp"
#include "conv/python_text.hpp"
#include "enums/enum_class.hpp"
#include "enums/enum_traits.hpp"
#include "ad/tape_scopes.hpp"
#include "explore/volatility_views.hpp"
#include "lib/argument_error.hpp"
#include "lib/registration.hpp"
#include "utils/cv_error.hpp"

namespace py = pybind11;

namespace corvane {
namespace {

// The smile coordinate as the interpreter's float conversion reads it (a float, an int, any
// object with __float__ or __index__); the text "ATM" is no key.
double extract_key(py::handle key) {
  const double value = PyFloat_AsDouble(key.ptr());
  if (value == -1.0 && PyErr_Occurred()) {
    PyErr_Clear();
    throw argument_error("key", key, "float");
  }
  return value;
}

// A date when the argument reads as one, else a period; a value that is neither reports the
// period's error, since a period string is the commoner form.
std::variant<Date, Period> extract_expiry(py::handle expiry) {
  if (const std::optional<Date> date = date_of_object(expiry)) return *date;
  if (PyUnicode_Check(expiry.ptr())) {
    // A text is a date exactly when the date reader takes it.
    if (const std::optional<Date> date = Date::try_parse(utf8_text(expiry), "%Y-%m-%d")) return *date;
  }
  return extract_period(expiry);
}

// The docstrings that name the kind of object ("Surface pillars ...", "Cube reference date.").
struct SharedDocs {
  const char* pillars;
  const char* reference_date;
};

// The members the two views share; `Object` reads the view's surface or cube.
template <class View, class Object>
void add_shared_members(py::class_<View>& cls, const char* name, const Object& object, SharedDocs docs) {
  cls.def(
      "pillars",
      [name, object](const View& self) {
        const auto access = self.bound.read(name);
        py::list labels, values;
        const auto pillars = [&] {
          const RecordingPause pause;
          return object(self).pillars();
        }();
        if (pillars) {
          for (const auto& [label, value] : *pillars) {
            labels.append(py::str(label));
            values.append(py::float_(value.value()));
          }
        }
        return dataframe({{"label", labels}, {"value", values}});
      },
      docs.pillars);
  cls.def_property_readonly(
      "market_index",
      [name](const View& self) {
        const auto access = self.bound.read(name);
        return MarketIndexHolder{self.market_index};
      },
      "Underlying market index.");
  cls.def_property_readonly(
      "reference_date",
      [name, object](const View& self) {
        const auto access = self.bound.read(name);
        return DateHolder{object(self).reference_date()};
      },
      docs.reference_date);
  cls.def_property_readonly(
      "volatility_type",
      [name, object](const View& self) {
        const auto access = self.bound.read(name);
        return EnumClass<VolatilityTypeTraits>::from_core(object(self).volatility_type());
      },
      "Volatility quotation convention (Black or Normal).");
  cls.def_property_readonly(
      "smile_type",
      [name, object](const View& self) {
        const auto access = self.bound.read(name);
        return EnumClass<SmileTypeTraits>::from_core(object(self).smile_type());
      },
      "Smile axis (Strike, Delta or LogMoneyness).");
  cls.def("__repr__", [name](const View& self) {
    const auto access = self.bound.read(name);
    return std::string(name) + "(market_index='" + self.market_index.to_string() + "')";
  });
}

template <class View>
py::class_<View> declare(py::module_& scope, const char* name, const char* doc) {
  py::class_<View> cls(scope, name, doc, py::is_final());
  forbid_weak_references(cls);
  forbid_construction(cls);  // views come only from a context's lookups and listings
  return cls;
}

constexpr const char* kSurface = "VolatilitySurface";
constexpr const char* kCube = "VolatilityCube";

// Conversions in the order key, expiry: the first bad one is reported, the surface not asked.
double surface_volatility(const VolatilitySurfaceView& self, py::handle expiry, py::handle key) {
  const auto access = self.bound.read(kSurface);
  const double at_key = extract_key(key);
  const auto at_expiry = extract_expiry(expiry);
  const RecordingPause pause;
  if (const Date* date = std::get_if<Date>(&at_expiry)) return self.surface->volatility_from_date(*date, at_key).value();
  return self.surface->volatility_from_period(std::get<Period>(at_expiry), at_key).value();
}

// Conversions in the order key, maturity, expiry; a maturity is a period, never a date.
double cube_volatility(const VolatilityCubeView& self, py::handle expiry, py::handle maturity, py::handle key) {
  const auto access = self.bound.read(kCube);
  const double at_key = extract_key(key);
  const Period tenor = extract_period(maturity);
  const auto at_expiry = extract_expiry(expiry);
  const RecordingPause pause;
  if (const Date* date = std::get_if<Date>(&at_expiry)) {
    return self.cube->volatility_from_date(*date, tenor, at_key).value();
  }
  return self.cube->volatility_from_period(std::get<Period>(at_expiry), tenor, at_key).value();
}

void build_volatility_surface_class(py::module_& scope) {
  py::options options;
  options.disable_function_signatures();
  auto cls = declare<VolatilitySurfaceView>(scope, kSurface, "A constructed volatility surface.");
  cls.def("volatility", &surface_volatility, py::arg("expiry"), py::arg("key"),
          "volatility(self, expiry, key)\n--\n\n"
          "Volatility at an expiry (`Date`, ISO string, `Period` or period\nstring) and smile coordinate `key`.");
  add_shared_members(
      cls, kSurface, [](const VolatilitySurfaceView& v) -> const VolatilitySurface& { return *v.surface; },
      {"pillars(self)\n--\n\nSurface pillars as a DataFrame with columns `label` and `value`.",
       "Surface reference date."});
}

void build_volatility_cube_class(py::module_& scope) {
  py::options options;
  options.disable_function_signatures();
  auto cls = declare<VolatilityCubeView>(scope, kCube,
                                         "A constructed volatility cube (expiry x underlying maturity x smile).");
  cls.def("volatility", &cube_volatility, py::arg("expiry"), py::arg("maturity"), py::arg("key"),
          "volatility(self, expiry, maturity, key)\n--\n\n"
          "Volatility at an expiry (`Date` or `Period`), underlying maturity\n(`Period`) and smile coordinate `key`.");
  add_shared_members(
      cls, kCube, [](const VolatilityCubeView& v) -> const VolatilityCube& { return *v.cube; },
      {"pillars(self)\n--\n\nCube pillars as a DataFrame with columns `label` and `value`.", "Cube reference date."});
}

}  // namespace

void register_volatility_surface(py::module_& scope) { build_volatility_surface_class(scope); }
void register_volatility_cube(py::module_& scope) { build_volatility_cube_class(scope); }

}  // namespace corvane
