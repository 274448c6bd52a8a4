#include "volatility/volatility_source.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/expect_cv_error.hpp"

namespace corvane {
namespace {
namespace volatility_source_test {

TEST(PiecewiseConstantVolatility, EachEntryHoldsFromItsTimeToTheNext) {
  const PiecewiseConstantVolatility sigma({{0.0, 0.2}, {1.0, 0.3}});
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

TEST(PiecewiseConstantVolatility, RefusesEmptyAndUnorderedSchedules) {
  expect_cv_error([] { (void)PiecewiseConstantVolatility({}); }, CvErrorKind::InvalidValue,
                  "Invalid value error: PiecewiseConstantVolatility: schedule cannot be empty");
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
