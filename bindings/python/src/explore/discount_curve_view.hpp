// The C++ object behind a Python DiscountCurve: a read-only view of one bootstrapped curve of
// a pricing context. It shares the curve (which stays alive while the view does, also after
// the context is left) and answers plain values; nothing of the AD parts reaches Python.
//
//   py::object view = py::cast(DiscountCurveView{element.market_index(), element.handle(), ThreadBound()});
#pragma once

#include <memory>

#include "rates/ad_curve_element.hpp"
#include "indices/market_index.hpp"
#include "lib/thread_bound.hpp"

namespace corvane {

struct DiscountCurveView {
  MarketIndex market_index;
  std::shared_ptr<ADCurveElement> curve;
  ThreadBound bound;
};

}  // namespace corvane
