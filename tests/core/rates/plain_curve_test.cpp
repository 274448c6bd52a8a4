/*
 * Checks that a plain-number view of a discount curve held in `Dual` numbers answers what the
 * wrapped curve answers, with the derivative part dropped. A small three-node curve is built,
 * wrapped in the view, and the two are read side by side by date, by time and through the
 * non-throwing read. The last test turns to a copy instead of a view: a separate curve of doubles
 * taken from a market element whose nodes have been on the tape.
 */
#include "rates/plain_curve.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "ad/tape.hpp"
#include "rates/discount_term_structure.hpp"
#include "support/expect_cv_error.hpp"
#include "support/expect_try_discount_read.hpp"

namespace corvane {
namespace {
namespace plain_curve_test {

const Date kRef(2025, 1, 1);

// Under Actual/365 the nodes sit at exactly t = 0, 1 and 2, so the reads below can name their
// times directly. The flag decides whether a time past t = 2 is answered or refused.
DiscountTermStructure<Dual> dual_curve(bool extrapolate) {
  return DiscountTermStructure<Dual>({kRef, kRef + 365, kRef + 730}, {Dual(1.0), Dual(0.97), Dual(0.93)},
                                     DayCounter::Actual365, Interpolator::LogLinear, extrapolate);
}

TEST(PlainCurve, AnswersThePlainValuesOfTheDualCurve) {
  Tape::start_recording();
  const DiscountTermStructure<Dual> dual = dual_curve(true);
  const PlainCurve plain(dual);
  EXPECT_EQ(plain.reference_date(), kRef);
  EXPECT_EQ(plain.day_counter(), DayCounter::Actual365);
  EXPECT_EQ(plain.discount_factor(kRef), 1.0);
  // Day 500 is t = 500 / 365, about 1.37, between two nodes, so the interpolation answers. Exact
  // equality holds the view to the same bits as the wrapped curve, not merely a close number.
  EXPECT_EQ(plain.discount_factor(kRef + 500), value(dual.discount_factor(kRef + 500)));
  EXPECT_EQ(plain.discount_factor_from_time(1.5), value(dual.discount_factor_from_time(1.5)));
  // The span from t = 1 to t = 2 is one year, so the continuous forward is ln(0.97 / 0.93), about
  // 4.21%.
  EXPECT_NEAR(plain.forward_rate(kRef + 365, kRef + 730, Compounding::Continuous, Frequency::Annual),
              std::log(0.97 / 0.93), 1e-15);
  EXPECT_EQ(plain.forward_rate_from_time(1.0, 2.0), value(dual.forward_rate_from_time(1.0, 2.0)));
  const auto nodes = plain.nodes();
  ASSERT_TRUE(nodes.has_value());
  EXPECT_EQ((*nodes)[2], std::make_pair(kRef + 730, 0.93));
  expect_cv_error([&] { (void)plain.discount_factor(kRef - 1); }, CvErrorKind::InvalidValue,
                  "Invalid value error: Date needs to be greater than reference date");
  Tape::stop_recording();
}

// The view's non-throwing read is the wrapped curve's: its value where it answers, none
// where it refuses (the throwing read still raising the curve's error).
TEST(PlainCurve, TheNonThrowingReadIsTheWrappedCurves) {
  Tape::start_recording();
  const DiscountTermStructure<Dual> dual = dual_curve(false);
  const PlainCurve plain(dual);
  // With extrapolation off, t = 2.0 is the last node and still answers; 2.5 below is refused. A
  // negative time gets its own error, not the one about the range.
  for (const double t : {0.0, 0.4, 1.5, 2.0}) {
    SCOPED_TRACE(t);
    expect_try_read_found(plain, t);
    EXPECT_EQ(*plain.try_discount_factor_from_time(t), value(*dual.try_discount_factor_from_time(t)));
  }
  expect_try_read_refused(plain, -0.5, CvErrorKind::InvalidValue, "Invalid value error: Time must be non-negative");
  expect_try_read_refused(plain, 2.5, CvErrorKind::Interpolation,
                          "Interpolation error: Extrapolation is not enabled, and the provided value is outside the "
                          "range.");
  Tape::stop_recording();
}

TEST(PlainCurve, PlainDiscountCurveCopiesTheNodesAsValues) {
  const Date today(2025, 1, 2);
  auto curve = std::make_shared<DiscountTermStructure<Dual>>(
      DiscountTermStructure<Dual>({today, Date(2026, 1, 2), Date(2027, 1, 4)}, {Dual(1.0), Dual(0.96), Dual(0.92)},
                                  DayCounter::Actual365, Interpolator::LogLinear, true)
          .with_pillar_labels({"SOFR 0D", "SOFR 1Y", "SOFR 2Y"}));
  const DiscountCurveElement element(MarketIndexKind::SOFR, curve);
  Tape::start_recording();
  // The nodes go on the tape while it records, so the copy below is taken from nodes that carry
  // tape state and must still come out as bare doubles.
  element.curve_mut().put_pillars_on_tape();
  Tape::stop_recording();

  // The plain copy keeps the nodes in order, as values, under the day counter asked for.
  const DiscountTermStructure<double> plain = plain_discount_curve(element, DayCounter::Actual360);
  EXPECT_EQ(plain.pillar_dates(), (std::vector<Date>{today, Date(2026, 1, 2), Date(2027, 1, 4)}));
  EXPECT_EQ(plain.discount_factors(), (std::vector<double>{1.0, 0.96, 0.92}));
  // The element's curve counts Actual/365 and the copy Actual/360: dates and factors stay as they
  // were, and only the measure of time between them changes.
  EXPECT_EQ(plain.day_counter(), DayCounter(DayCounter::Actual360));
}

}  // namespace plain_curve_test
}  // namespace
}  // namespace corvane
