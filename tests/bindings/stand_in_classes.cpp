// Stand-ins for some of the module's classes (and the real Request class), registered under their real names in the
// embedded `corvane`: they bind the same holders as the real classes (which this test
// program does not compile), so conversions meet objects of the shape they will meet.
#include <pybind11/pybind11.h>

#include "conv/holders.hpp"
#include "enums/enum_traits.hpp"
#include "lib/class_registry.hpp"

namespace py = pybind11;

namespace corvane {
namespace {

void build_date(py::module_& scope) {
  py::class_<DateHolder>(scope, "Date")
      .def(py::init([](int y, unsigned m, unsigned d) { return DateHolder{Date(y, m, d)}; }))
      .def("__str__", [](const DateHolder& d) { return d.value.to_string(); });
}

void build_period(py::module_& scope) {
  py::class_<PeriodHolder>(scope, "Period")
      .def(py::init([](const std::string& text) { return PeriodHolder{Period::parse(text)}; }))
      .def("__str__", [](const PeriodHolder& p) { return p.value.to_string(); });
}

void build_calendar(py::module_& scope) {
  py::class_<CalendarHolder>(scope, "Calendar")
      .def(py::init([](const std::string& name, int y, unsigned m, unsigned d) {
        return CalendarHolder{Calendar::parse(name).with_added_holidays({Date(y, m, d)})};
      }));
}

void build_market_index(py::module_& scope) {
  py::class_<MarketIndexHolder>(scope, "MarketIndex")
      .def_static("equity", [](const std::string& name) { return MarketIndexHolder{MarketIndex::equity(name)}; })
      .def_static("named", [](const std::string& name) { return MarketIndexHolder{MarketIndex::parse(name)}; })
      .def_static("collateral", [] { return MarketIndexHolder{MarketIndex::collateral(Currency::USD, Currency::EUR)}; });
}

// SwaptionType stands in as a class whose str() is its variant name, as an enumeration's is.
struct SwaptionTypeStandIn {
  std::string name;
};

void build_swaption_type(py::module_& scope) {
  py::class_<SwaptionTypeStandIn>(scope, "SwaptionType")
      .def(py::init([](std::string name) { return SwaptionTypeStandIn{std::move(name)}; }))
      .def("__str__", [](const SwaptionTypeStandIn& f) { return f.name; });
}

const ClassRegistration date_registration{"Date", &build_date};
const ClassRegistration period_registration{"Period", &build_period};
const ClassRegistration calendar_registration{"Calendar", &build_calendar};
const ClassRegistration market_index_registration{"MarketIndex", &build_market_index};
const ClassRegistration swaption_type_registration{"SwaptionType", &build_swaption_type};
// The real enumeration classes the conversions are tested with: their builder is the
// shared enumeration template.
const ClassRegistration frequency_registration{"Frequency", &EnumClass<FrequencyTraits>::build};
const ClassRegistration convention_registration{"BusinessDayConvention", &EnumClass<BusinessDayConventionTraits>::build};
const ClassRegistration request_registration{"Request", &EnumClass<RequestTraits>::build};

}  // namespace
}  // namespace corvane
