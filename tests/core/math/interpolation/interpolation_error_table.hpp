// A table of bad inputs for a one-dimensional interpolator, each with the exact error it
// must raise, run the same way for every interpolator and both number types.
//
//   expect_interpolation_errors<LinearInterpolator<T>, T>(cases);
#pragma once

#include <gtest/gtest.h>

#include <span>
#include <vector>

#include "math/scalar_testing.hpp"
#include "support/expect_cv_error.hpp"

namespace corvane {

struct InterpolationErrorCase {
  const char* name;
  std::vector<double> xs;
  std::vector<double> ys;
  double x;
  bool extrapolate;
  const char* text;
};

template <class Interpolator, class T>
void expect_interpolation_errors(std::span<const InterpolationErrorCase> cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto xs = scalars<T>(c.xs);
    const auto ys = scalars<T>(c.ys);
    expect_cv_error([&] { (void)Interpolator::interpolate(T(c.x), xs, ys, c.extrapolate); },
                    CvErrorKind::Interpolation, c.text);
  }
}

}  // namespace corvane
