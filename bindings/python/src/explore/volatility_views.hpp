// The C++ objects behind a Python VolatilitySurface and VolatilityCube: read-only views of one
// built surface or cube of a pricing context. Each shares its object (alive while the view is,
// also after the context is left) and answers plain values.
//
//   py::object view = py::cast(VolatilitySurfaceView{element.market_index(), element.handle(), ThreadBound()});
#pragma once

#include <memory>

#include "indices/market_index.hpp"
#include "lib/thread_bound.hpp"
#include "volatility/volatility_cube.hpp"
#include "volatility/volatility_surface.hpp"

namespace corvane {

struct VolatilitySurfaceView {
  MarketIndex market_index;
  std::shared_ptr<VolatilitySurface> surface;
  ThreadBound bound;
};

struct VolatilityCubeView {
  MarketIndex market_index;
  std::shared_ptr<VolatilityCube> cube;
  ThreadBound bound;
};

}  // namespace corvane
