/*
 * Checks the in-place transform fft_core and its inverse ifft, over plain doubles and over Dual.
 * The tests build inputs with sample, keep a copy where the original is needed later, and compare
 * the overwritten data with a direct sum, a round trip, a serial run or values worked by hand. The
 * backward direction of fft_core is the bare sum without a factor, whereas ifft gives the input
 * back after a forward transform and so includes the division by the length.
 */
#include "math/fft.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <complex>
#include <thread>
#include <vector>

#include "support/expect_cv_error.hpp"
#include "math/scalar_testing.hpp"

namespace corvane {
namespace {

using Sequence = std::vector<Complex<double>>;

// The input is the same on each call, so a test can rebuild it instead of copying it. Real and
// imaginary parts follow different waves, which makes a swapped part or a wrong sign show up in
// the result.
Sequence sample(std::size_t n) {
  Sequence data;
  for (std::size_t j = 0; j < n; ++j) {
    const double t = static_cast<double>(j);
    data.push_back({std::sin(0.7 * t) + 0.5, std::cos(1.3 * t) - 0.3 * std::sin(0.01 * t * t)});
  }
  return data;
}

// The O(n^2) sum the transform must equal, in long double.
Sequence direct_dft(const Sequence& x, bool forward) {
  const std::size_t n = x.size();
  const long double sign = forward ? -1.0L : 1.0L;
  const long double two_pi = 6.283185307179586476925286766559L;
  Sequence result;
  for (std::size_t k = 0; k < n; ++k) {
    std::complex<long double> sum = 0.0L;
    for (std::size_t j = 0; j < n; ++j) {
      // The exponential repeats after a full turn, so the product is reduced modulo n while it is
      // still an exact integer. With n = 8, j = 3 and k = 5, 15 becomes 7 and the angle is 7/8 of
      // a turn. This keeps large products from costing digits in the angle.
      const long double angle = sign * two_pi * static_cast<long double>((j * k) % n) / static_cast<long double>(n);
      sum += std::complex<long double>(x[j].re, x[j].im) * std::polar(1.0L, angle);
    }
    result.push_back({static_cast<double>(sum.real()), static_cast<double>(sum.imag())});
  }
  return result;
}

// The tolerance is absolute, and 0.0 demands equal values. A size mismatch ends this helper before
// the loop could index past the shorter sequence, but the calling test carries on.
void expect_near(const Sequence& actual, const Sequence& expected, double tolerance) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t k = 0; k < expected.size(); ++k) {
    EXPECT_NEAR(actual[k].re, expected[k].re, tolerance) << "at " << k;
    EXPECT_NEAR(actual[k].im, expected[k].im, tolerance) << "at " << k;
  }
}

TEST(Fft, MatchesTheDirectTransformInBothDirections) {
  for (const std::size_t n : {2U, 4U, 8U, 64U, 256U}) {
    for (const bool forward : {true, false}) {
      SCOPED_TRACE(std::to_string(n) + (forward ? " forward" : " backward"));
      const Sequence input = sample(n);
      Sequence data = input;
      fft_core<double>(data, forward);
      expect_near(data, direct_dft(input, forward), 1e-11 * static_cast<double>(n));
    }
  }
}

TEST(Fft, InverseAfterForwardGivesBackTheInput) {
  const Sequence input = sample(1024);
  Sequence data = input;
  fft_core<double>(data, true);
  ifft<double>(data);
  expect_near(data, input, 1e-12);
}

// The factor tables are shared between threads: transforms of several lengths run at once,
// each table first asked for by several threads together, must give what one thread does.
TEST(Fft, ConcurrentTransformsOfSeveralLengthsAgreeWithSerialOnes) {
  const std::vector<std::size_t> lengths = {1U << 11, 1U << 12, 1U << 13, 1U << 14};
  // Slots k and k + 4 share both length and direction, so two threads ask for the same table. The
  // vector has its full size before a thread starts, so each thread writes its own element and
  // nothing reallocates.
  std::vector<Sequence> results(2 * lengths.size());
  {
    // The threads join when this vector is destroyed at the end of the block. The results may be
    // read only after that.
    std::vector<std::jthread> threads;
    for (std::size_t k = 0; k < results.size(); ++k) {
      // The index is captured by value because the loop changes it while the threads run.
      threads.emplace_back([&, k] {
        Sequence data = sample(lengths[k % lengths.size()]);
        fft_core<double>(data, k % 2 == 0);
        results[k] = std::move(data);
      });
    }
  }
  for (std::size_t k = 0; k < results.size(); ++k) {
    Sequence serial = sample(lengths[k % lengths.size()]);
    fft_core<double>(serial, k % 2 == 0);
    ASSERT_EQ(results[k].size(), serial.size());
    for (std::size_t j = 0; j < serial.size(); ++j) {
      // Equality is exact: the same operations on the same factors must give the same bits,
      // whichever thread built the table.
      ASSERT_EQ(results[k][j].re, serial[j].re) << k << " " << j;
      ASSERT_EQ(results[k][j].im, serial[j].im) << k << " " << j;
    }
  }
}

// Beyond the lengths whose tables are kept the factors are computed for the call alone.
TEST(Fft, ALengthBeyondTheKeptTablesStillMatchesTheInverse) {
  const Sequence input = sample(std::size_t{1} << 17);
  Sequence data = input;
  fft_core<double>(data, true);
  ifft<double>(data);
  // The stride checks 132 of the 131072 elements, odd and even positions alike.
  for (std::size_t j = 0; j < input.size(); j += 997) {
    EXPECT_NEAR(data[j].re, input[j].re, 1e-12);
    EXPECT_NEAR(data[j].im, input[j].im, 1e-12);
  }
}

TEST(Fft, KnownTransforms) {
  Sequence impulse(8, {0.0, 0.0});
  impulse[0] = {1.0, 0.0};
  fft_core<double>(impulse, true);
  // An impulse at index 0 meets only the factor 1, so each output is 1.
  expect_near(impulse, Sequence(8, {1.0, 0.0}), 1e-15);

  Sequence pair{{3.0, 1.0}, {5.0, -2.0}};
  fft_core<double>(pair, true);
  // Two points give the sum and the difference: (3 + 5, 1 - 2) and (3 - 5, 1 + 2). Both are exact
  // in double, hence the zero tolerance.
  expect_near(pair, Sequence{{8.0, -1.0}, {-2.0, 3.0}}, 0.0);
}

// Zero is not a power of two, yet an empty sequence is accepted without an error. For one element
// the sum and the inverse's factor are both trivial.
TEST(Fft, LengthsZeroAndOneAreLeftAsTheyAre) {
  Sequence empty;
  fft_core<double>(empty, true);
  ifft<double>(empty);
  EXPECT_TRUE(empty.empty());
  Sequence one{{2.0, -3.0}};
  fft_core<double>(one, false);
  ifft<double>(one);
  EXPECT_EQ(one[0].re, 2.0);
  EXPECT_EQ(one[0].im, -3.0);
}

TEST(Fft, LengthsThatAreNotAPowerOfTwoFailAndLeaveTheDataUntouched) {
  for (const std::size_t n : {3U, 6U, 12U}) {
    SCOPED_TRACE(n);
    const Sequence input = sample(n);
    Sequence data = input;
    expect_cv_error([&] { fft_core<double>(data, true); }, CvErrorKind::InvalidValue,
                    "Invalid value error: FFT length must be a power of two");
    expect_cv_error([&] { fft_core<double>(data, false); }, CvErrorKind::InvalidValue,
                    "Invalid value error: FFT length must be a power of two");
    expect_cv_error([&] { ifft<double>(data); }, CvErrorKind::InvalidValue,
                    "Invalid value error: IFFT length must be a power of two");
    // Three failed calls have run on the same data by now, so equality shows that the length is
    // checked before anything is written.
    expect_near(data, input, 0.0);
  }
}

// One output of forward transform, damping and inverse, as the Fourier bond engine uses
// them, as a function of the real input grid.
template <Scalar T>
T damped_round_trip(std::span<const T> grid, std::size_t output) {
  // The grid enters as the real part, with zero imaginary part. The damping depends only on the
  // index, so it is a plain double and carries no sensitivity; at k = 15 it is exp(-2.25), about
  // 0.105.
  std::vector<Complex<T>> data;
  for (const T& g : grid) data.push_back({g, T()});
  fft_core<T>(data, true);
  for (std::size_t k = 0; k < data.size(); ++k) {
    const double damping = std::exp(-0.01 * static_cast<double>(k * k));
    data[k].re *= damping;
    data[k].im *= damping;
  }
  ifft<T>(data);
  return data[output].re;
}

TEST(Fft, DualTransformsCarryTheSensitivitiesOfTheGrid) {
  std::vector<double> grid;
  for (int i = 0; i < 16; ++i) grid.push_back(std::max(100.0 - 5.0 * i, 0.0));
  // The round trip is linear in the grid, so the finite differences have rounding error but no
  // truncation error.
  expect_sensitivities_match_finite_differences(
      [](std::span<const double> g) { return damped_round_trip(g, 5); },
      [](std::span<const Dual> g) { return damped_round_trip(g, 5); }, grid, 1e-8);

  std::vector<Complex<Dual>> dual_data;
  for (const auto& z : sample(32)) dual_data.push_back({Dual(z.re), Dual(z.im)});
  Sequence plain = sample(32);
  fft_core<double>(plain, false);
  fft_core<Dual>(dual_data, false);
  for (std::size_t k = 0; k < plain.size(); ++k) {
    // Carrying derivatives must not change the values, so they are compared exactly with the plain
    // transform.
    EXPECT_EQ(value(dual_data[k].re), plain[k].re);
    EXPECT_EQ(value(dual_data[k].im), plain[k].im);
  }
  std::vector<Complex<Dual>> odd(3, {Dual(1.0), Dual(0.0)});
  expect_cv_error([&] { ifft<Dual>(odd); }, CvErrorKind::InvalidValue,
                  "Invalid value error: IFFT length must be a power of two");
}

}  // namespace
}  // namespace corvane
