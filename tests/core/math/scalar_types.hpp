// The number types every generic math routine is tested over, and small helpers to
// build inputs of either type from plain numbers.
#pragma once

#include <gtest/gtest.h>

#include <vector>

namespace corvane {

using ScalarTypes = ::testing::Types<double>;

template <class T>
std::vector<T> scalars(const std::vector<double>& values) {
  std::vector<T> result;
  result.reserve(values.size());
  for (const double v : values) result.push_back(T(v));
  return result;
}

inline double primal_value(double x) { return x; }

}  // namespace corvane
