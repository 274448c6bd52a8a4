// The text of a file shipped in examples/ (market data and configurations), read whole for
// the tests that run on the example market.
//
//   const auto configurations = read_json_text<std::vector<CreditCurveConfiguration>>(example_file("config/credit_curves.json"));
#pragma once

#include <fstream>
#include <iterator>
#include <string>

namespace corvane::testing {

inline std::string example_file(const std::string& path) {
  std::ifstream in(std::string(CORVANE_EXAMPLES_DIR) + "/" + path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace corvane::testing
