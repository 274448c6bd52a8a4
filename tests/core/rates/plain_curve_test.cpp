#include "rates/primal_curve.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "ad/tape.hpp"
#include "rates/discount_term_structure.hpp"
#include "support/expect_cv_error.hpp"

namespace corvane {
namespace {

TEST(PrimalCurve, AnswersThePlainValuesOfTheDualCurve) {
  Tape::start_recording();
  const Date ref(2025, 1, 1);
  const DiscountTermStructure<Dual> dual({ref, ref + 365, ref + 730}, {Dual(1.0), Dual(0.97), Dual(0.93)},
                                         DayCounter::Actual365, Interpolator::LogLinear, true);
  const PrimalCurve plain(dual);
  EXPECT_EQ(plain.reference_date(), ref);
  EXPECT_EQ(plain.day_counter(), DayCounter::Actual365);
  EXPECT_EQ(plain.discount_factor(ref), 1.0);
  EXPECT_EQ(plain.discount_factor(ref + 500), value(dual.discount_factor(ref + 500)));
  EXPECT_EQ(plain.discount_factor_from_time(1.5), value(dual.discount_factor_from_time(1.5)));
  EXPECT_NEAR(plain.forward_rate(ref + 365, ref + 730, Compounding::Continuous, Frequency::Annual),
              std::log(0.97 / 0.93), 1e-15);
  EXPECT_EQ(plain.forward_rate_from_time(1.0, 2.0), value(dual.forward_rate_from_time(1.0, 2.0)));
  const auto nodes = plain.nodes();
  ASSERT_TRUE(nodes.has_value());
  EXPECT_EQ((*nodes)[2], std::make_pair(ref + 730, 0.93));
  expect_cv_error([&] { (void)plain.discount_factor(ref - 1); }, CvErrorKind::InvalidValue,
                  "Invalid value error: Date needs to be greater than reference date");
  Tape::stop_recording();
}

}  // namespace
}  // namespace corvane
