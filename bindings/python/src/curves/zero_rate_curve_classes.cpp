// The Python classes ZeroRateTermStructure (dated pillars) and
// TenorBasedZeroRateTermStructure (tenor pillars): thin holders of the core zero-rate
// curve; every number they return is the core curve's.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <optional>
#include <string>
#include <vector>

#include "enums/enum_class.hpp"
#include "conv/extract_enums.hpp"
#include "conv/dict_bridge.hpp"
#include "conv/extract_dates.hpp"
#include "conv/holders.hpp"
#include "conv/parse_str_enum.hpp"
#include "conv/record_conversion.hpp"
#include "conv/text_argument.hpp"
#include "curves/zero_rate_curve_holders.hpp"
#include "enums/enum_traits.hpp"
#include "lib/registration.hpp"

namespace py = pybind11;

namespace corvane {
namespace {

// Shared by from_dict, from_json and extract_zero_curve, so all three give the converters the same
// noun for their messages.
constexpr const char* kWhat = "zero-rate curve";

// The rate definition from the optional keyword arguments, converted in the order day
// counter, compounding, frequency; missing ones take Actual365, Continuous, Annual.
RateDefinition rate_definition_of(const py::object& day_counter, const py::object& compounding,
                                  const py::object& frequency) {
  // Each conversion is a statement of its own because C++ leaves the evaluation order of
  // constructor arguments in parentheses open. Folding them into the return would no longer fix
  // which of several bad arguments is reported.
  const DayCounter dc =
      day_counter.is_none() ? DayCounter::Actual365 : extract_day_counter(day_counter);
  const Compounding comp =
      compounding.is_none() ? Compounding::Continuous : extract_compounding(compounding);
  const Frequency freq = frequency.is_none() ? Frequency::Annual : extract_frequency(frequency);
  return RateDefinition(dc, comp, freq);
}

// This overload pair is what lets add_queries serve both holders: its lambdas call dated(self) and
// overload resolution picks the way to the dated curve. A new holder type needs its own overload
// here. The result is a reference into the holder, to be used only while the holder lives.
const ZeroRateTermStructure<double>& dated(const ZeroRateCurveHolder& holder) { return holder.curve; }
const ZeroRateTermStructure<double>& dated(const TenorZeroRateCurveHolder& holder) { return holder.curve.curve(); }

// Builds a new list on each call, so a caller who changes it leaves the curve untouched.
py::list dates_of(const ZeroRateTermStructure<double>& curve) {
  py::list out;
  for (const Date& date : curve.dates()) out.append(py::cast(DateHolder{date}));
  return out;
}

// The queries and properties both classes share, in registration order.
template <class Holder>
void add_queries(py::class_<Holder>& cls, const char* class_name) {
  // The date arrives as a bare handle, so extract_date decides which Python values are accepted,
  // not pybind11's argument matching. The second argument repeats the Python parameter name for
  // that converter.
  cls.def(
      "zero_rate",
      [](const Holder& self, py::handle date) { return dated(self).zero_rate(extract_date(date, "date")); },
      py::arg("date"), "zero_rate(self, date)\n--\n\nThe zero rate at `date`.");
  // Skips date conversion: the year fraction goes to the core curve unchanged, with no range check
  // at this level.
  cls.def(
      "zero_rate_from_time", [](const Holder& self, double time) { return dated(self).zero_rate_from_time(time); },
      py::arg("time"), "zero_rate_from_time(self, time)\n--\n\nThe zero rate at year fraction `time`.");
  cls.def(
      "discount_factor",
      [](const Holder& self, py::handle date) { return dated(self).discount_factor(extract_date(date, "date")); },
      py::arg("date"), "discount_factor(self, date)\n--\n\nThe discount factor at `date`.");
  cls.def(
      "discount_factor_from_time",
      [](const Holder& self, double time) { return dated(self).discount_factor_from_time(time); }, py::arg("time"),
      "discount_factor_from_time(self, time)\n--\n\nThe discount factor at year fraction `time`.");
  cls.def(
      "forward_rate",
      [](const Holder& self, py::handle start_date, py::handle end_date, const py::object& compounding,
         const py::object& frequency) {
        // Arguments are converted in signature order, start, end, compounding, frequency, so the
        // first bad one decides the error. An omitted compounding or frequency comes from the
        // curve's own definition, not from the constructor defaults: on a curve built with
        // Quarterly, forward_rate(a, b) uses Quarterly rather than Annual. Each of the two falls
        // back separately, so a caller may override just one.
        const auto& curve = dated(self);
        const Date start = extract_date(start_date, "start_date");
        const Date end = extract_date(end_date, "end_date");
        const Compounding comp = compounding.is_none() ? curve.rate_definition().compounding()
                                                       : extract_compounding(compounding);
        const Frequency freq = frequency.is_none() ? curve.rate_definition().frequency()
                                                   : extract_frequency(frequency);
        return curve.forward_rate(start, end, comp, freq);
      },
      py::arg("start_date"), py::arg("end_date"), py::arg("compounding") = py::none(),
      py::arg("frequency") = py::none(),
      "forward_rate(self, start_date, end_date, compounding=None, frequency=None)\n--\n\n"
      "The forward rate between two dates under the curve's day counter.");
  cls.def(
      "forward_rate_from_time",
      [](const Holder& self, double start, double end) { return dated(self).forward_rate_from_time(start, end); },
      py::arg("start"), py::arg("end"),
      "forward_rate_from_time(self, start, end)\n--\n\nThe simple forward rate between two year fractions.");
  // Goes through JSON text: the core curve is written out and then parsed into Python objects. For
  // the tenor class the input is the dated curve behind it, not the tenor curve itself.
  cls.def(
      "to_dict", [](const Holder& self) { return python_from_json(write_json(dated(self))); },
      "to_dict(self)\n--\n\nExports the equivalent dated curve.");
  cls.def_property_readonly("reference_date",
                            [](const Holder& self) { return DateHolder{dated(self).reference_date()}; });
  cls.def_property_readonly("dates", [](const Holder& self) { return dates_of(dated(self)); });
  // The STL caster copies the rates into a new Python list, so editing that list does not change
  // the curve.
  cls.def_property_readonly("rates", [](const Holder& self) { return dated(self).rates(); });
  // from_core looks the value up in the traits' table and returns the cached variant object, so
  // repeated reads give the identical Python object. The DayCounter class must have been built
  // before this getter runs, because an empty cache slot raises InternalFault. The same holds for
  // compounding and frequency below.
  cls.def_property_readonly("day_counter", [](const Holder& self) {
    return EnumClass<DayCounterTraits>::from_core(dated(self).rate_definition().day_counter());
  });
  cls.def_property_readonly("compounding", [](const Holder& self) {
    return EnumClass<CompoundingTraits>::from_core(dated(self).rate_definition().compounding());
  });
  cls.def_property_readonly("frequency", [](const Holder& self) {
    return EnumClass<FrequencyTraits>::from_core(dated(self).rate_definition().frequency());
  });
  // Given back as a plain str, matching the constructor, which also takes the interpolator as
  // text.
  cls.def_property_readonly("interpolator",
                            [](const Holder& self) { return std::string(to_text(dated(self).interpolator())); });
  cls.def_property_readonly("enable_extrapolation",
                            [](const Holder& self) { return dated(self).enable_extrapolation(); });
  // The lambda keeps only the pointer, so class_name must outlive the class; both callers pass
  // string literals. The text gives the number of pillars, not their values: a curve with three
  // dates ends in "pillars=3)".
  cls.def("__repr__", [class_name](const Holder& self) {
    const auto& curve = dated(self);
    return std::string(class_name) + "(reference_date=" + curve.reference_date().to_string() +
           ", pillars=" + std::to_string(curve.dates().size()) + ")";
  });
}

// The extrapolation flag is bound without conversion: converting, the binding layer would
// read None (or any object) as a truth value instead of refusing it.
void build_zero_rate_class(py::module_& scope) {
  // The setting lasts as long as this local object, so it also covers the definitions made by
  // add_queries at the end. The docstrings carry their own signature line, and pybind11's
  // generated one would stand in front of it.
  py::options options;
  options.disable_function_signatures();
  py::class_<ZeroRateCurveHolder> cls(
      scope, "ZeroRateTermStructure",
      "ZeroRateTermStructure(reference_date, dates, rates, *, day_counter=None, compounding=None, frequency=None, "
      "interpolator=\"Linear\", enable_extrapolation=False)\n--\n\nA zero-rate curve with dated pillars.", py::is_final());
  forbid_weak_references(cls);
  // pybind11 converts the lists, the doubles and the interpolator text before the body runs, so a
  // non-numeric rate is a TypeError ahead of any date error. The body then converts the reference
  // date, the pillar dates, the rate definition and the interpolator in that order. The dates stay
  // Python objects until then so that extract_date can read each one.
  cls.def(py::init([](py::handle reference_date, const std::vector<py::object>& dates, std::vector<double> rates,
                      const py::object& day_counter, const py::object& compounding, const py::object& frequency,
                      const std::string& interpolator, bool enable_extrapolation) {
            const Date reference = extract_date(reference_date, "reference_date");
            std::vector<Date> pillar_dates;
            pillar_dates.reserve(dates.size());
            for (const py::object& date : dates) pillar_dates.push_back(extract_date(date, "dates"));
            const RateDefinition definition = rate_definition_of(day_counter, compounding, frequency);
            const Interpolator scheme = parse_str_enum<Interpolator>(interpolator, "interpolator");
            // Runs last, once every argument has been converted. Dates and rates are moved in as
            // given; this layer neither sorts them nor compares their lengths.
            return ZeroRateCurveHolder{ZeroRateTermStructure<double>(reference, std::move(pillar_dates),
                                                                     std::move(rates), definition, scheme,
                                                                     enable_extrapolation)};
          }),
          py::arg("reference_date"), py::arg("dates"), py::arg("rates"), py::kw_only(),
          py::arg("day_counter") = py::none(), py::arg("compounding") = py::none(), py::arg("frequency") = py::none(),
          py::arg("interpolator") = "Linear", py::arg("enable_extrapolation").noconvert() = false);
  // Passes the object straight to the record conversion, without the check for existing curve
  // objects that extract_zero_curve makes first.
  cls.def_static(
      "from_dict",
      [](py::handle obj) {
        return ZeroRateCurveHolder{
            from_py_argument<ZeroRateTermStructure<double>>(obj, kWhat, "ZeroRateTermStructure.from_dict()")};
      },
      py::arg("obj"), "from_dict(obj)\n--\n\nBuilds a zero-rate curve from its record dict.");
  cls.def_static(
      "from_json",
      [](const TextArgument& path) {
        return ZeroRateCurveHolder{from_json_file<ZeroRateTermStructure<double>>(path.text, kWhat)};
      },
      py::arg("path"), "from_json(path)\n--\n\nLoads a zero-rate curve from a JSON file.");
  add_queries(cls, "ZeroRateTermStructure");
}

// Mirrors build_zero_rate_class with tenors in place of dates, but defines no from_dict or
// from_json. A change to the shared keyword arguments has to be made in both constructors, as each
// spells out its own list and docstring.
void build_tenor_based_class(py::module_& scope) {
  py::options options;
  options.disable_function_signatures();
  py::class_<TenorZeroRateCurveHolder> cls(
      scope, "TenorBasedZeroRateTermStructure",
      "TenorBasedZeroRateTermStructure(reference_date, tenors, rates, *, day_counter=None, compounding=None, "
      "frequency=None, interpolator=\"Linear\", enable_extrapolation=False)\n--\n\nA zero-rate curve with tenor "
      "pillars.", py::is_final());
  forbid_weak_references(cls);
  cls.def(py::init([](py::handle reference_date, const std::vector<py::object>& tenors, std::vector<double> rates,
                      const py::object& day_counter, const py::object& compounding, const py::object& frequency,
                      const std::string& interpolator, bool enable_extrapolation) {
            const Date reference = extract_date(reference_date, "reference_date");
            std::vector<Period> periods;
            periods.reserve(tenors.size());
            // Unlike extract_date, extract_period is given no argument name.
            for (const py::object& tenor : tenors) periods.push_back(extract_period(tenor));
            const RateDefinition definition = rate_definition_of(day_counter, compounding, frequency);
            const Interpolator scheme = parse_str_enum<Interpolator>(interpolator, "interpolator");
            // The periods are handed over unresolved; the shared queries later reach the resulting
            // dated curve through dated().
            return TenorZeroRateCurveHolder{TenorBasedZeroRateTermStructure(
                reference, std::move(periods), std::move(rates), definition, scheme, enable_extrapolation)};
          }),
          py::arg("reference_date"), py::arg("tenors"), py::arg("rates"), py::kw_only(),
          py::arg("day_counter") = py::none(), py::arg("compounding") = py::none(), py::arg("frequency") = py::none(),
          py::arg("interpolator") = "Linear", py::arg("enable_extrapolation").noconvert() = false);
  add_queries(cls, "TenorBasedZeroRateTermStructure");
  // Defined here rather than in add_queries because only the tenor curve has tenors to list. The
  // list is built anew on each read.
  cls.def_property_readonly("tenors", [](const TenorZeroRateCurveHolder& self) {
    py::list out;
    for (const Period& tenor : self.curve.tenors()) out.append(py::cast(PeriodHolder{tenor}));
    return out;
  });
}


}  // namespace

// Tries the two holder types first and treats whatever remains as a record, so an existing curve
// object needs no trip through its dict form. The result is returned by value, and the caller may
// keep it after the Python object is gone.
ZeroRateTermStructure<double> extract_zero_curve(py::handle obj) {
  if (const auto* curve = held<ZeroRateCurveHolder>(obj)) return curve->curve;
  if (const auto* tenor = held<TenorZeroRateCurveHolder>(obj)) return tenor->curve.curve();
  return from_py<ZeroRateTermStructure<double>>(obj, kWhat);
}

// The keyword defaults are None, text and a bool, not enumeration objects, so these classes can be
// registered before the enumeration classes. Only the enumeration getters need those, at the time
// they are called.
void register_zero_rate_term_structure(py::module_& scope) { build_zero_rate_class(scope); }
void register_tenor_based_zero_rate_term_structure(py::module_& scope) { build_tenor_based_class(scope); }

}  // namespace corvane
