// Checks shared by the two implementations of the backward Fourier evolution: the list
// lengths the caller must hand in, and the finiteness of the state grid and the value.
#pragma once

#include <cmath>
#include <cstddef>
#include <string>

#include "pricers/fixedincome/callable/backward_fourier_value.hpp"
#include "utils/cv_error.hpp"
#include "utils/internal_fault.hpp"
#include "utils/number_text.hpp"

namespace corvane::fourier_detail {

// The step count n; the lists are sized by the caller from one event grid.
template <Scalar T>
std::size_t checked_step_count(const FourierEvolutionInputs<T>& inputs) {
  const std::size_t n = inputs.variances.size();
  if (n == 0 || inputs.cashflows.size() != n + 1 || inputs.call_prices.size() != n + 1 ||
      inputs.discount_factors.size() != n) {
    throw InternalFault("backward Fourier evolution inputs of inconsistent lengths");
  }
  return n;
}

// A grid that is not finite would turn every node value into NaN or zero without a word.
inline void check_grid(double half_width, double spacing) {
  if (!std::isfinite(half_width)) {
    throw CvError::invalid_value("Fourier grid half-width must be finite, got " + display_number_text(half_width));
  }
  if (!(std::isfinite(spacing) && spacing > 0.0)) {
    throw CvError::invalid_value("Fourier grid spacing must be finite and positive, got " +
                                 display_number_text(spacing));
  }
}

inline void check_value(double v) {
  if (!std::isfinite(v)) {
    throw CvError::invalid_value("Backward Fourier evolution value must be finite, got " + display_number_text(v));
  }
}

}  // namespace corvane::fourier_detail
