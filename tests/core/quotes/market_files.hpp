// The example market files shipped in examples/market, read whole for the quote tests.
#pragma once

#include <string>

#include "support/example_files.hpp"

namespace corvane::testing {

inline std::string example_market_file(const std::string& name) { return example_file("market/" + name); }

}  // namespace corvane::testing
