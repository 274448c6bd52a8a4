/*
 * Checks how a zero curve given by tenors turns them into pillar dates. A helper builds the curve
 * with one flat rate per tenor and extrapolation off, and the tests read the dates of the inner
 * curve or expect its refusal when they do not increase.
 */
#include "rates/tenor_based_zero_rate_term_structure.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/expect_cv_error.hpp"

namespace corvane {
namespace {

const RateDefinition kDefinition(DayCounter::Actual365, Compounding::Continuous, Frequency::Annual);

TenorBasedZeroRateTermStructure make_curve(Date reference, std::vector<Period> tenors) {
  // The rates are sized from the tenors before these are moved into the curve; after the move the
  // count could no longer be relied on.
  std::vector<double> rates(tenors.size(), 0.02);
  return TenorBasedZeroRateTermStructure(reference, std::move(tenors), std::move(rates), kDefinition,
                                         Interpolator::Linear, false);
}

TEST(TenorBasedZeroRateTermStructure, PillarsAreTheReferenceDateMovedByEachTenor) {
  const Period one_month(1, TimeUnit::Months), two_months(2, TimeUnit::Months);
  const auto curve = make_curve(Date(2025, 1, 31), {one_month, two_months});
  // Month ends clamp: no business-day adjustment.
  EXPECT_EQ(curve.curve().dates(), (std::vector<Date>{Date(2025, 2, 28), Date(2025, 3, 31)}));
  // Each tenor counts from the reference date, not from the previous pillar: two months from 31
  // January is 31 March, where a chain through 28 February would give the 28th.
  EXPECT_EQ(curve.tenors(), (std::vector<Period>{one_month, two_months}));

  const auto from_today = make_curve(Date(2025, 1, 31), {Period(0, TimeUnit::Days), Period(1, TimeUnit::Years)});
  EXPECT_EQ(from_today.curve().dates().front(), Date(2025, 1, 31));
  // A tenor of zero days puts a pillar at t = 0, so the rate there is read without extrapolation.
  EXPECT_EQ(from_today.curve().zero_rate_from_time(0.0), 0.02);
}

TEST(TenorBasedZeroRateTermStructure, TenorsMustReachStrictlyLaterDates) {
  const struct {
    const char* name;
    std::vector<Period> tenors;
  } cases[] = {
      {"out of order", {Period(1, TimeUnit::Years), Period(6, TimeUnit::Months)}},
      {"one date twice", {Period(1, TimeUnit::Years), Period(12, TimeUnit::Months)}},
      {"negative", {Period(-1, TimeUnit::Days), Period(1, TimeUnit::Years)}},
  };
  // One year and twelve months are different tenors, but both reach 31 January 2026, so the check
  // is on dates. Minus one day lands before the reference date.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expect_cv_error([&] { (void)make_curve(Date(2025, 1, 31), c.tenors); }, CvErrorKind::InvalidValue,
                    "Invalid value error: Zero curve dates must increase strictly from the reference date");
  }
}

}  // namespace
}  // namespace corvane
