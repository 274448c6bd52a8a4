/*
 * Checks a volatility that changes in steps over time, and a constant one, on two questions: the
 * volatility at a time and the variance between two times. The variance is compared with a sum
 * built from the volatility reads, so the two must agree with each other.
 */
#include "volatility/volatility_source.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "support/expect_cv_error.hpp"

namespace corvane {
namespace {
namespace volatility_source_test {

TEST(PiecewiseConstantVolatility, EachEntryHoldsFromItsTimeToTheNext) {
  const PiecewiseConstantVolatility sigma({{0.0, 0.2}, {1.0, 0.3}});
  // A time before the first entry reads the first volatility, an entry's own time already reads
  // the new one, and NaN reads the last.
  const struct {
    double t;
    double vol;
  } cases[] = {{-1.0, 0.2}, {0.5, 0.2}, {1.0, 0.3}, {10.0, 0.3}, {std::nan(""), 0.3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.t);
    EXPECT_EQ(sigma.vol(c.t), c.vol);
  }
  EXPECT_TRUE(std::isnan(ConstantVolatility(std::nan("")).vol(1.0)));
  EXPECT_EQ(ConstantVolatility(0.25).vol(std::nan("")), 0.25);
}

TEST(PiecewiseConstantVolatility, VarianceIsTheIntegralOfTheSquaredVolatility) {
  // Against a midpoint sum of vol(u)^2 over cells whose edges fall on the entries' times
  // (every time below is a multiple of 0.05), for intervals inside one entry, across
  // several, before the first entry's time and reversed.
  const PiecewiseConstantVolatility sigma({{0.5, 0.2}, {1.0, 0.3}, {2.5, 0.15}});
  // h takes the sign of t - s, so a reversed interval gives a negative variance. From 0 to 3 the
  // parts are 0.04 * 1, 0.09 * 1.5 and 0.0225 * 0.5, in all 0.18625.
  const auto by_sum = [&](double s, double t) {
    const int n = static_cast<int>(std::lround(std::fabs(t - s) / 0.05)) * 64;
    const double h = (t - s) / n;
    double sum = 0.0;
    for (int k = 0; k < n; ++k) sum += std::pow(sigma.vol(s + (k + 0.5) * h), 2);
    return sum * h;
  };
  const std::pair<double, double> intervals[] = {{0.6, 0.9}, {0.0, 3.0}, {0.75, 2.75}, {-1.0, 0.25}, {3.0, 0.0}};
  for (const auto& [s, t] : intervals) {
    SCOPED_TRACE(std::to_string(s) + " to " + std::to_string(t));
    EXPECT_NEAR(sigma.variance(s, t), by_sum(s, t), 1e-12);
  }
  EXPECT_EQ(sigma.variance(1.0, 1.0), 0.0);
  EXPECT_TRUE(std::isnan(sigma.variance(0.0, std::nan(""))));
  EXPECT_DOUBLE_EQ(ConstantVolatility(0.25).variance(0.5, 2.5), 0.125);
}

TEST(PiecewiseConstantVolatility, RefusesEmptyAndUnorderedSchedules) {
  expect_cv_error([] { (void)PiecewiseConstantVolatility({}); }, CvErrorKind::InvalidValue,
                  "Invalid value error: PiecewiseConstantVolatility: schedule cannot be empty");
  // An equal time, an earlier one and NaN all fail to be strictly later.
  for (const double second : {0.0, -1.0, std::nan("")}) {
    SCOPED_TRACE(second);
    expect_cv_error([&] { (void)PiecewiseConstantVolatility({{0.0, 0.2}, {second, 0.3}}); },
                    CvErrorKind::InvalidValue,
                    "Invalid value error: PiecewiseConstantVolatility: schedule times must be strictly increasing");
  }
}

}  // namespace volatility_source_test
}  // namespace
}  // namespace corvane
