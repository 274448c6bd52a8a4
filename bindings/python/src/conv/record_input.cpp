#include "conv/record_input.hpp"

#include <pybind11/pybind11.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "conv/corvane_error.hpp"
#include "conv/dict_bridge.hpp"
#include "conv/extract_dates.hpp"
#include "conv/holders.hpp"
#include "conv/owned_items.hpp"
#include "conv/python_text.hpp"
#include "lib/class_registry.hpp"
#include "utils/cv_error.hpp"

namespace py = pybind11;

namespace corvane {
namespace {

// The classes whose objects stand in a record as their name (a currency as its code), and
// Date and Period, which stand as their text; str() gives each of these forms.
constexpr std::array<std::string_view, 19> kTextFormClasses = {
    "Level",         "Currency",       "Side",          "Compounding",        "Frequency",
    "DayCounter",    "TimeUnit",       "BusinessDayConvention",              "DateGenerationRule",
    "Request",       "VolatilityType", "SmileType",     "ScenarioType",       "OptionType",
    "CapFloorType",  "CapletFloorletType",              "PaymentStructure",   "Date",
    "Period",
};

bool has_text_form(py::handle object) {
  for (const std::string_view name : kTextFormClasses) {
    if (is_instance_of_class(object, name)) return true;
  }
  return false;
}

// The text or record form of one of the module's own objects, read through the object's
// Python methods: an object made without its constructor is refused here, by the module's
// own TypeError, rather than as a failure of those methods that the record would report.
py::object text_form(py::handle object) {
  require_constructed(object);
  return py::str(object);
}

// A market index stands in a record in its JSON form: the name of an index without
// payload, a one-key dict for the others ({"Equity": "ACME"}).
py::object market_index_form(const MarketIndex& index) {
  try {
    return python_from_json(write_json(index));
  } catch (const CvError& e) {
    throw cv_err(e);
  }
}

// What records are recognised by, imported on first use (see KeptAttribute: never by a
// static's initialiser, which could leave two threads waiting on each other for good).
constinit KeptAttribute date_type("datetime", "date");
constinit KeptAttribute is_dataclass("dataclasses", "is_dataclass");
constinit KeptAttribute dataclass_field_list("dataclasses", "fields");

// Either zero-rate curve class stands in a record as its dated curve's record, written by
// the class's own to_dict (a subclass cannot change what the record says).
py::object zero_curve_form(py::handle object) {
  for (const std::string_view name : {"ZeroRateTermStructure", "TenorBasedZeroRateTermStructure"}) {
    if (is_instance_of_class(object, name)) {
      require_constructed(object);
      return registered_class(name).attr("to_dict")(object);
    }
  }
  return py::object();
}

// A datetime.date (or datetime.datetime, whose day it names) stands in a record as its
// "YYYY-MM-DD" text, as trade arguments take it. An impossible date cannot be one.
py::object date_form(py::handle object) {
  const int is_date = PyObject_IsInstance(object.ptr(), date_type.get());
  if (is_date < 0) throw py::error_already_set();
  if (is_date == 0) return py::object();
  if (const std::optional<Date> date = date_of_object(object)) return py::str(date->to_string());
  return py::object();
}

// A dataclass instance (not the class itself) stands in a record as the dict of its fields,
// in declaration order, so it is read by exactly the rules of the dict form.
bool is_dataclass_instance(py::handle object) {
  // Plain data is never a dataclass: skip the lookup for the values records hold most.
  if (PyUnicode_Check(object.ptr()) || PyFloat_Check(object.ptr()) || PyLong_Check(object.ptr()) ||
      object.is_none() || PyType_Check(object.ptr())) {
    return false;
  }
  return py::handle(is_dataclass.get())(object).cast<bool>();
}

py::dict dataclass_fields(py::handle object) {
  py::dict result;
  for (const py::handle field : py::handle(dataclass_field_list.get())(object)) {
    const py::object name = field.attr("name");
    // An owned reference: a property getter may hand back a new object.
    const py::object value = py::reinterpret_steal<py::object>(PyObject_GetAttr(object.ptr(), name.ptr()));
    if (!value) throw py::error_already_set();
    if (PyDict_SetItem(result.ptr(), name.ptr(), value.ptr()) != 0) throw py::error_already_set();
  }
  return result;
}

// Rewrites a record's values into plain data. Like the dict bridge that reads the result, it
// stops at a container met again on its own path (left as it is, for the bridge to refuse),
// and it normalises a container shared within the record once, so the walk is linear in the
// objects given; the bridge bounds what the sharing expands to.
class Normaliser {
 public:
  py::object normalise(py::handle object, int depth) {
    // Plain data, what records hold most, is what it is: no class of the module derives from it.
    if (PyUnicode_Check(object.ptr()) || PyFloat_Check(object.ptr()) || PyLong_Check(object.ptr()) ||
        object.is_none()) {
      return py::reinterpret_borrow<py::object>(object);
    }
    const bool container = PyDict_Check(object.ptr()) || PyList_Check(object.ptr()) || PyTuple_Check(object.ptr());
    if (!container) {
      if (has_text_form(object)) return text_form(object);
      if (py::object curve = zero_curve_form(object)) return curve;
      if (const MarketIndexHolder* index = held<MarketIndexHolder>(object)) return market_index_form(index->value);
      if (py::object date = date_form(object)) return date;
      if (depth < kMaxJsonDepth && is_dataclass_instance(object)) return normalise(dataclass_fields(object), depth);
      return py::reinterpret_borrow<py::object>(object);
    }
    if (depth >= kMaxJsonDepth || std::find(path_.begin(), path_.end(), object.ptr()) != path_.end()) {
      return py::reinterpret_borrow<py::object>(object);
    }
    // A container met before, elsewhere in the record, gives what it gave then.
    if (const auto done = done_.find(object.ptr()); done != done_.end()) return done->second.second;
    path_.push_back(object.ptr());
    struct PathEntry {
      std::vector<PyObject*>& path;
      ~PathEntry() { path.pop_back(); }
    } entry{path_};
    py::object result = normalise_container(object, depth);
    done_.emplace(object.ptr(), std::pair(py::reinterpret_borrow<py::object>(object), result));
    return result;
  }

 private:
  std::vector<PyObject*> path_;  // the containers being normalised, outermost first
  // Each container normalised so far, held so that its address names it until the end.
  std::unordered_map<PyObject*, std::pair<py::object, py::object>> done_;

  py::object normalise_container(py::handle object, int depth) {
    // Normalising an item may run the caller's code, which may change the container: read
    // from owned copies of its items.
    if (PyDict_Check(object.ptr())) {
      py::dict result;
      for (const auto& [key, value] : dict_items(object)) {
        py::object new_key = normalise(key, depth + 1);
        py::object new_value = normalise(value, depth + 1);
        if (PyDict_SetItem(result.ptr(), new_key.ptr(), new_value.ptr()) != 0) throw py::error_already_set();
      }
      return result;
    }
    py::list result;
    for (const py::object& item : sequence_items(object)) result.append(normalise(item, depth + 1));
    return result;
  }
};

}  // namespace

py::object record_input(py::handle object) { return Normaliser().normalise(object, 0); }

}  // namespace corvane
