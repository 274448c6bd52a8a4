// The PricingContext methods that hand the built market to Python: `curve` looks one
// bootstrapped curve up by market index, `curves` lists them all in the byte order of the
// index's display text (the store's own order varies from run to run).
#include <pybind11/pybind11.h>

#include "context/context_methods.hpp"
#include "conv/corvane_error.hpp"
#include "conv/extract_market_index.hpp"
#include "explore/discount_curve_view.hpp"

namespace py = pybind11;

namespace corvane {
namespace {

constexpr const char* kName = "PricingContext";

py::object curve(const PricingContextHolder& self, py::handle index) {
  const auto access = self.bound.read(kName);
  self.require_initialized();  // before the argument is read: any argument gets this error
  const MarketIndex key = extract_market_index(index);
  const DiscountCurveElement* element = self.inner.constructed_elements().discount_curve(key);
  if (element == nullptr) throw CorvaneError::new_err("no bootstrapped curve for index '" + key.to_string() + "'");
  return py::cast(DiscountCurveView{element->market_index(), element->handle(), ThreadBound()});
}

py::list curves(const PricingContextHolder& self) {
  const auto access = self.bound.read(kName);
  self.require_initialized();
  py::list views;
  for (const DiscountCurveElement* element : sorted_elements(self.inner.constructed_elements().discount_curves)) {
    views.append(py::cast(DiscountCurveView{element->market_index(), element->handle(), ThreadBound()}));
  }
  return views;
}

}  // namespace

void add_curve_access_methods(py::class_<PricingContextHolder>& cls) {
  cls.def("curve", &curve, py::arg("index"), "curve($self, index)\n--\n\nA bootstrapped discount curve by market index.");
  cls.def("curves", &curves, "curves($self)\n--\n\nAll bootstrapped discount curves, sorted by market index.");
}

}  // namespace corvane
