#include "utils/number_text.hpp"

#include <array>
#include <charconv>
#include <cmath>

namespace corvane {

std::string number_text(double x) {
  if (std::isnan(x)) return "nan";
  if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
  std::array<char, 32> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), x);
  return std::string(buffer.data(), result.ptr);
}

std::string display_number_text(double x) { return std::isnan(x) ? "NaN" : number_text(x); }

}  // namespace corvane
