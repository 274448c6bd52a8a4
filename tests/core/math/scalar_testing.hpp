// Helpers for tests that run over both number types: the type list, inputs built from
// plain numbers, a recording tape for the length of a test, and the one check of AD
// sensitivities against central finite differences.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <span>
#include <vector>

#include "ad/scalar.hpp"

namespace corvane {

using ScalarTypes = ::testing::Types<double, Dual>;

template <Scalar T>
std::vector<T> scalars(const std::vector<double>& values) {
  std::vector<T> result;
  result.reserve(values.size());
  for (const double v : values) result.push_back(T(v));
  return result;
}

// Records on this thread's tape from construction, with the mark at the start; leaves
// the tape empty and idle afterwards so no test sees another's nodes.
class RecordingTape {
 public:
  RecordingTape() {
    Tape::start_recording();
    Tape::set_mark();
  }
  ~RecordingTape() {
    Tape::stop_recording();
    Tape::rewind_to_init();
  }
  RecordingTape(const RecordingTape&) = delete;
  RecordingTape& operator=(const RecordingTape&) = delete;
};

// Makes every input a tape leaf, evaluates `ad` on them, sweeps back from the result and
// compares each input's adjoint with the central difference of `plain` at `point`.
inline void expect_sensitivities_match_finite_differences(
    const std::function<double(std::span<const double>)>& plain,
    const std::function<Dual(std::span<const Dual>)>& ad, const std::vector<double>& point, double tolerance) {
  const RecordingTape tape;
  const std::vector<Dual> inputs = scalars<Dual>(point);
  const Dual result = ad(inputs);
  EXPECT_NEAR(value(result), plain(point), 1e-14 * std::max(1.0, std::fabs(plain(point))));
  result.backward_to_mark();
  for (std::size_t i = 0; i < point.size(); ++i) {
    SCOPED_TRACE("input " + std::to_string(i));
    const double h = 1e-6 * std::max(1.0, std::fabs(point[i]));
    std::vector<double> up = point;
    std::vector<double> down = point;
    up[i] += h;
    down[i] -= h;
    const double expected = (plain(up) - plain(down)) / (up[i] - down[i]);
    EXPECT_NEAR(v_part(inputs[i].adjoint()), expected, tolerance);
  }
}

}  // namespace corvane
