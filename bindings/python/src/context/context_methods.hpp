// The PricingContext methods defined outside the class's own unit, each group in the unit of
// its concern: pricing (evaluate) and the views of the built market (curve, curves, ...).
//
//   add_evaluate_method(cls);  add_curve_access_methods(cls);
#pragma once

#include <pybind11/pybind11.h>

#include "context/pricing_context_holder.hpp"

namespace corvane {

void add_evaluate_method(pybind11::class_<PricingContextHolder>& cls);
void add_evaluate_script_method(pybind11::class_<PricingContextHolder>& cls);
void add_curve_access_methods(pybind11::class_<PricingContextHolder>& cls);
void add_run_xva_method(pybind11::class_<PricingContextHolder>& cls);

}  // namespace corvane
