// The example market files shipped in examples/market, read whole for the quote tests.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace corvane::testing {

inline std::string example_market_file(const std::string& name) {
  std::ifstream in(std::string(CORVANE_EXAMPLES_DIR) + "/market/" + name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace corvane::testing
