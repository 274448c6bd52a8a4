// PricerRegistry: the Python pricers registered on a pricing context or an evaluator, each
// for a Python class. An object is priced by the registration of the nearest class in its
// method-resolution order; only when none of those classes is registered are the
// registrations asked, newest first, whether they claim the object (abstract bases with
// virtual subclasses, custom instance checks).
//
//   registry.add(swap_type, pricer);  if (py::object p = registry.resolve(trade)) call_pricer(p, trade, requests, ctx);
#pragma once

#include <pybind11/pytypes.h>

#include <string>
#include <vector>

namespace corvane {

class PricerRegistry {
 public:
  // Replaces the pricer of `trade_type` in place when that class is registered already,
  // else appends. The pricer must have a callable `evaluate`: "pricer of type '{}' must
  // define evaluate(trade, requests, context)" or "pricer.evaluate must be callable".
  void add(pybind11::handle trade_type, pybind11::handle pricer);
  // Removes the registration of exactly this class object; whether there was one.
  bool remove(pybind11::handle trade_type);
  // The selected pricer, or a null object. Python errors raised by `__mro__` or an instance
  // test propagate.
  pybind11::object resolve(pybind11::handle trade) const;
  std::size_t size() const { return registrations_.size(); }

 private:
  struct Registration {
    pybind11::object trade_type;
    pybind11::object pricer;
  };
  std::vector<Registration> registrations_;  // oldest first
};

// The class's `__name__` when it is a str, else "<unknown>": how messages name a class.
std::string python_class_name(pybind11::handle cls);

// The binding layer's TypeError for a `trade_type` that is not a class.
void require_class(pybind11::handle trade_type);

}  // namespace corvane
