// The PricingContext methods that hand the built market to Python: `curve` looks one
// bootstrapped curve up by market index, `curves` lists them all in the byte order of the
// index's display text (the store's own order varies from run to run). Surfaces, cubes and
// simulations are looked up and listed the same way.
#include <pybind11/pybind11.h>

#include <string>
#include <unordered_map>

#include "context/context_methods.hpp"
#include "conv/corvane_error.hpp"
#include "conv/extract_market_index.hpp"
#include "explore/discount_curve_view.hpp"
#include "explore/simulation_view.hpp"
#include "explore/volatility_views.hpp"

namespace py = pybind11;

namespace corvane {
namespace {

constexpr const char* kName = "PricingContext";

// Finds one curve and wraps it in a view. Both an uninitialized context and an unknown index end
// in an exception, so a caller never receives None.
py::object curve(const PricingContextHolder& self, py::handle index) {
  const auto access = self.bound.read(kName);
  self.require_initialized();  // before the argument is read: any argument gets this error
  const MarketIndex key = extract_market_index(index);
  const DiscountCurveElement* element = self.inner.constructed_elements().discount_curve(key);
  if (element == nullptr) throw CorvaneError::new_err("no bootstrapped curve for index '" + key.to_string() + "'");
  // The view takes the index and the curve's handle, not the element pointer, so it does not point
  // into the store. Its ThreadBound is created here, at the moment of the call, and is separate
  // from the context's own.
  return py::cast(DiscountCurveView{element->market_index(), element->handle(), ThreadBound()});
}

// An initialized context without curves returns an empty list, whereas curve() raises for a
// missing index. Each call builds new view objects, so two listings hold equal content but not the
// same Python objects.
py::list curves(const PricingContextHolder& self) {
  const auto access = self.bound.read(kName);
  self.require_initialized();
  py::list views;
  for (const DiscountCurveElement* element : sorted_elements(self.inner.constructed_elements().discount_curves)) {
    views.append(py::cast(DiscountCurveView{element->market_index(), element->handle(), ThreadBound()}));
  }
  return views;
}

// One view per kind of element: how a found element becomes its Python object.
py::object view_of(const VolatilitySurfaceElement& element) {
  // element_lookup and element_listing call view_of on whatever element type they were given, and
  // overload resolution picks the view. A new kind of element needs its own overload here before
  // it can be used with them.
  return py::cast(VolatilitySurfaceView{element.market_index(), element.handle(), ThreadBound()});
}
py::object view_of(const VolatilityCubeElement& element) {
  return py::cast(VolatilityCubeView{element.market_index(), element.handle(), ThreadBound()});
}
py::object view_of(const MonteCarloSimulationElement& element) {
  // A simulation view also receives the element's calibration records, which the surface and cube
  // views have no counterpart for.
  return py::cast(SimulationView{element.market_index(), element.handle(), element.calibration_records, ThreadBound()});
}

// Shared lookup for the kinds kept in a map by market index. The part argument selects the map,
// and Element is deduced from its return type, so passing &cubes is enough to choose the cube
// version. The kind text is used only in the error, for example: no volatility cube for index
// 'SOFR'.
template <class Element>
py::object element_lookup(const PricingContextHolder& self, py::handle index,
                          const std::unordered_map<MarketIndex, Element>& (*part)(const ConstructedElementStore&),
                          const char* kind) {
  const auto access = self.bound.read(kName);
  self.require_initialized();  // before the argument is read: any argument gets this error
  const MarketIndex key = extract_market_index(index);
  const auto& elements = part(self.inner.constructed_elements());
  const auto found = elements.find(key);
  // A missing index is reported before found is dereferenced, since the end iterator refers to no
  // element.
  if (found == elements.end()) throw CorvaneError::new_err("no " + std::string(kind) + " for index '" + key.to_string() + "'");
  return view_of(found->second);
}

// The listing counterpart of element_lookup: same selector, same checks, but no index and no error
// for an empty map. The sorted pointers are used only inside the loop, and each element is turned
// into a view at once.
template <class Element>
py::list element_listing(const PricingContextHolder& self,
                         const std::unordered_map<MarketIndex, Element>& (*part)(const ConstructedElementStore&)) {
  const auto access = self.bound.read(kName);
  self.require_initialized();
  py::list views;
  for (const Element* element : sorted_elements(part(self.inner.constructed_elements()))) views.append(view_of(*element));
  return views;
}

// These selectors are what the two templates take as part. The return type is deduced from the
// member, so the map type is not repeated, but the definitions must stay above the lambdas that
// take their address.
const auto& surfaces(const ConstructedElementStore& store) { return store.volatility_surfaces; }
const auto& cubes(const ConstructedElementStore& store) { return store.volatility_cubes; }
const auto& simulations(const ConstructedElementStore& store) { return store.simulations; }

// Registers the single lookup and the listing of one kind together. Both callables are plain
// function pointers, so the lambdas passed in must capture nothing; one with a capture would not
// convert.
void add_lookup_pair(py::class_<PricingContextHolder>& cls, const char* single, const char* listing,
                     py::object (*lookup)(const PricingContextHolder&, py::handle),
                     py::list (*list)(const PricingContextHolder&), const char* single_doc, const char* list_doc) {
  cls.def(single, lookup, py::arg("index"), single_doc);
  cls.def(listing, list, list_doc);
}

}  // namespace

// Adds methods to a PricingContext class that the caller has already created. Curves are
// registered directly because curve() searches through discount_curve() and tests a pointer, while
// the other three kinds share the map-based templates.
void add_curve_access_methods(py::class_<PricingContextHolder>& cls) {
  cls.def("curve", &curve, py::arg("index"), "curve(self, index)\n--\n\nA bootstrapped discount curve by market index.");
  cls.def("curves", &curves, "curves(self)\n--\n\nAll bootstrapped discount curves, sorted by market index.");
  // Each lambda fixes the selector and the kind text, leaving just the parameters Python passes.
  // The selector must agree in both lambdas of a pair, or the lookup and the listing would
  // describe different maps.
  add_lookup_pair(
      cls, "volatility_surface", "volatility_surfaces",
      [](const PricingContextHolder& s, py::handle i) { return element_lookup(s, i, &surfaces, "volatility surface"); },
      [](const PricingContextHolder& s) { return element_listing(s, &surfaces); },
      "volatility_surface(self, index)\n--\n\nA constructed volatility surface by market index.",
      "volatility_surfaces(self)\n--\n\nAll constructed volatility surfaces, sorted by market index.");
  add_lookup_pair(
      cls, "volatility_cube", "volatility_cubes",
      [](const PricingContextHolder& s, py::handle i) { return element_lookup(s, i, &cubes, "volatility cube"); },
      [](const PricingContextHolder& s) { return element_listing(s, &cubes); },
      "volatility_cube(self, index)\n--\n\nA constructed volatility cube by market index.",
      "volatility_cubes(self)\n--\n\nAll constructed volatility cubes, sorted by market index.");
  // The same wiring for simulations. To add a further kind, supply a selector, a view_of overload
  // and one more call like this.
  add_lookup_pair(
      cls, "simulation", "simulations",
      [](const PricingContextHolder& s, py::handle i) { return element_lookup(s, i, &simulations, "simulation"); },
      [](const PricingContextHolder& s) { return element_listing(s, &simulations); },
      "simulation(self, index)\n--\n\nA constructed Monte Carlo simulation by market index.",
      "simulations(self)\n--\n\nAll constructed Monte Carlo simulations, sorted by market index.");
}

}  // namespace corvane
