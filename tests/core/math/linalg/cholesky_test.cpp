/*
 * Checks the Cholesky factor of symmetric matrices in three ways: against factors worked out by
 * hand, by multiplying the factor with its transpose to get the input back, and by the error
 * raised for input that has no factor. Semi-definite matrices are accepted, so a zero pivot is a
 * valid result as long as nothing is left below it. The helpers do the multiplication and the
 * entry-by-entry comparison for the first two.
 */
#include "math/linalg/cholesky.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/expect_cv_error.hpp"

namespace corvane {
namespace {

Matrix times_transpose(const Matrix& l) {
  const std::size_t n = l.size();
  Matrix product(n, std::vector<double>(n, 0.0));
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < n; ++j) {
      // Runs over the full row, not just the lower triangle, so a stray entry above the diagonal
      // would show up in the product.
      for (std::size_t k = 0; k < n; ++k) product[i][j] += l[i][k] * l[j][k];
    }
  }
  return product;
}

void expect_near(const Matrix& actual, const Matrix& expected, double tolerance) {
  // The size assertions come before any indexing and leave the helper on a mismatch. They require
  // it to return void.
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(actual[i].size(), expected[i].size());
    for (std::size_t j = 0; j < expected[i].size(); ++j) {
      EXPECT_NEAR(actual[i][j], expected[i][j], tolerance) << "at (" << i << ", " << j << ")";
    }
  }
}

TEST(Cholesky, FactorsKnownMatrices) {
  const struct {
    const char* name;
    Matrix a;
    Matrix l;
  } cases[] = {
      {"positive definite", {{4, 2}, {2, 3}}, {{2, 0}, {1, std::sqrt(2.0)}}},
      {"zero pivot of a perfectly correlated pair", {{1, 1}, {1, 1}}, {{1, 0}, {1, 0}}},
      {"zero matrix", {{0, 0}, {0, 0}}, {{0, 0}, {0, 0}}},
      {"empty", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expect_near(cholesky(c.a), c.l, 1e-15);
  }
}

TEST(Cholesky, ReproducesACorrelationMatrixAndItsRankDeficientCousin) {
  const Matrix correlation{{1.0, 0.6, 0.3, -0.2}, {0.6, 1.0, 0.5, 0.1}, {0.3, 0.5, 1.0, 0.4}, {-0.2, 0.1, 0.4, 1.0}};
  const Matrix l = cholesky(correlation);
  expect_near(times_transpose(l), correlation, 1e-14);
  // The part above the diagonal must be exactly zero, not just small.
  for (std::size_t i = 0; i < l.size(); ++i) {
    for (std::size_t j = i + 1; j < l.size(); ++j) EXPECT_EQ(l[i][j], 0.0);
  }

  // Three factors driven by two sources: rank 2, semi-definite.
  const Matrix loadings{{1.0, 0.0}, {0.8, 0.6}, {0.28, 0.96}};
  Matrix rank_two(3, std::vector<double>(3, 0.0));
  for (std::size_t i = 0; i < 3; ++i) {
    // The product of the loadings with their transpose. Each row of loadings has length one (0.28
    // and 0.96 square to 0.0784 and 0.9216), so the diagonal is one.
    for (std::size_t j = 0; j < 3; ++j) rank_two[i][j] = loadings[i][0] * loadings[j][0] + loadings[i][1] * loadings[j][1];
  }
  const Matrix l2 = cholesky(rank_two);
  expect_near(times_transpose(l2), rank_two, 1e-14);
  // The last pivot is the root of a remainder that is zero but for rounding; a remainder near
  // 1e-16 has a root near 1e-8, hence the wider bound.
  EXPECT_NEAR(l2[2][2], 0.0, 1e-7);

  // The same matrices as covariances of tiny numbers: the tests scale with the matrix.
  Matrix tiny = rank_two;
  for (auto& row : tiny) {
    for (double& entry : row) entry *= 1e-30;
  }
  // The bound shrinks by the same 1e-30 as the entries.
  expect_near(times_transpose(cholesky(tiny)), tiny, 1e-44);
}

TEST(Cholesky, RejectsMatricesItCannotFactor) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* name;
    Matrix a;
    const char* text;
  } cases[] = {
      {"negative pivot", {{1, 2}, {2, 1}},
       "Invalid value error: Cholesky factorisation requires a positive semi-definite matrix: remainder -3 at (1, 1)"},
      {"off-diagonal under a zero pivot", {{0, 0}, {5, 1}},
       "Invalid value error: Cholesky factorisation requires a positive semi-definite matrix: remainder 5 at (1, 0)"},
      {"negative diagonal", {{-1}},
       "Invalid value error: Cholesky factorisation requires a positive semi-definite matrix: remainder -1 at (0, 0)"},
      {"short row", {{1, 0}, {0}},
       "Invalid value error: Cholesky factorisation requires a square matrix: row 1 has 1 entries, expected 2"},
      {"NaN entry", {{1, 0}, {nan, 1}},
       "Invalid value error: Cholesky factorisation requires finite entries, got nan at (1, 0)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expect_cv_error([&] { (void)cholesky(c.a); }, CvErrorKind::InvalidValue, c.text);
  }
}

}  // namespace
}  // namespace corvane
