// The C++ object behind a Python XvaConfig: one core engine configuration, never changed.
#pragma once

#include "xva/engine/xva_engine_config.hpp"

namespace corvane {

struct XvaConfigHolder {
  XvaEngineConfig config;
};

}  // namespace corvane
