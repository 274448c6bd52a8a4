// A file shipped in examples/ (market data, curve configurations), read whole.
//
//   const auto curves = read_json_text<std::vector<CurveConfiguration>>(example_file("config/curves.json"));
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace corvane::testing {

inline std::string example_file(const std::string& relative_path) {
  std::ifstream in(std::string(CORVANE_EXAMPLES_DIR) + "/" + relative_path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace corvane::testing
