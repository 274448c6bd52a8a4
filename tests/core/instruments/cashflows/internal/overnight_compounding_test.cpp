#include "instruments/cashflows/internal/overnight_compounding.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "indices/rate_index_details.hpp"
#include "math/scalar_testing.hpp"
#include "support/expect_cv_error.hpp"

namespace corvane::cashflows_internal {
namespace {

const MarketIndex kIndex(MarketIndexKind::SOFR);

Date day(int year, int month, int d) {
  return Date(year, static_cast<std::uint32_t>(month), static_cast<std::uint32_t>(d));
}

// A sloped and wavy curve from 2024-01-02 over two Dual inputs (level and slope), so that
// no two daily forwards agree and both inputs move every discount factor.
template <Scalar T>
T curve_factor(const T& level, const T& slope, Date d) {
  using std::exp;
  const double t = static_cast<double>(d - day(2024, 1, 2)) / 365.0;
  return T(exp(-(level + slope * t + 0.001 * std::sin(40.0 * t)) * t));
}

double published(Date d) { return 0.05 + 0.0001 * static_cast<double>(d.day()); }

// The rate by definition, one period at a time: the published rate of an observation
// date up to the evaluation date (when it is out), the curve forward over the period
// otherwise, compounded with the period weights. Plain compounding only.
template <Scalar T>
T rate_day_by_day(const OvernightAccrual& accrual, Date evaluation, const DiscountFunction<T>& curve,
                  const FixingLookup<T>& fixings) {
  const std::vector<OvernightPeriod> periods = overnight_periods(accrual);
  const std::size_t n = periods.size();
  const std::uint64_t lockout = accrual.conventions.lockout_days;
  T product(1.0);
  double weight_sum = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const OvernightPeriod& p = periods[lockout > 0 && i >= n - lockout ? n - lockout - 1 : i];
    const std::optional<T> fixing =
        p.observation_start <= evaluation ? fixings(kIndex, p.observation_start) : std::nullopt;
    const double span = accrual.conventions.observation_shift
                            ? p.weight
                            : accrual.day_counter.year_fraction(p.observation_start, p.observation_end);
    const T rate = fixing ? *fixing : T((curve(p.observation_start) / curve(p.observation_end) - 1.0) / span);
    product = T(product * (1.0 + rate * periods[i].weight));
    weight_sum += periods[i].weight;
  }
  const double denominator = accrual.conventions.observation_shift
                                 ? weight_sum
                                 : accrual.day_counter.year_fraction(accrual.start, accrual.end);
  return T((product - 1.0) / denominator);
}

// The value and, over Dual, the derivatives in the curve's two inputs.
template <Scalar T, class Compute>
std::vector<double> value_and_gradient(Compute compute) {
  const RecordingTape tape;
  const T level(0.043);
  const T slope(0.002);
  const T rate = compute([&](Date d) { return curve_factor(level, slope, d); });
  if constexpr (std::is_same_v<T, Dual>) {
    rate.backward_to_mark();
    return {value(rate), v_part(level.adjoint()), v_part(slope.adjoint())};
  } else {
    return {rate};
  }
}

template <class T>
class OvernightCompoundingTest : public ::testing::Test {};
TYPED_TEST_SUITE(OvernightCompoundingTest, ScalarTypes);

// Projected days whose weight is the span their rate is defined over telescope to two
// curve reads; every other projected day is read from the curve. `reads` is the expected
// number of curve reads, or 0 where only some runs of days qualify: under a lookback
// without shift a day's weight is its span only where the observed and the accrued day
// have the same length, so such runs telescope and the days around them are read alone.
TYPED_TEST(OvernightCompoundingTest, ProjectedDaysTelescopeExactlyWhereWeightsAreTheirSpans) {
  using T = TypeParam;
  const Calendar& calendar = kIndex.rate_index_details()->calendar();
  const Date start = day(2024, 1, 10);
  const Date end = day(2024, 4, 10);
  const Date before = day(2024, 1, 5);
  const struct {
    std::string name;
    OvernightConventions conventions;
    DayCounter day_counter;
    Date start;
    Date end;
    Date evaluation;
    bool fixing_on_evaluation_date;
    int reads;
  } cases[] = {
      {"future, Actual360", {}, DayCounter::Actual360, start, end, before, false, 2},
      {"future, Actual365", {}, DayCounter::Actual365, start, end, before, false, 2},
      {"future, ActualActual over a year end", {}, DayCounter::ActualActual, day(2024, 12, 4), day(2025, 2, 4),
       before, false, 2},
      {"future, 30/360 without a 31st", {}, DayCounter::Thirty360, day(2024, 2, 1), day(2024, 3, 1), before, false,
       2},
      {"future, shifted without lookback", {OvernightAveraging::Compound, 0, 0, true, false}, DayCounter::Actual360,
       start, end, before, false, 2},
      {"future, shifted lookback", {OvernightAveraging::Compound, 2, 0, true, false}, DayCounter::Actual360, start,
       end, before, false, 2},
      {"future, lookback without shift", {OvernightAveraging::Compound, 2, 0, false, false}, DayCounter::Actual360,
       start, end, before, false, 0},
      // The run stops before the period whose rate the lockout repeats, which is read alone.
      {"future, lockout", {OvernightAveraging::Compound, 0, 2, false, false}, DayCounter::Actual360, start, end,
       before, false, 3},
      // Holiday start (Martin Luther King Day): the first period observes from the Friday
      // before, so its weight is not its span; the rest telescopes.
      {"future, holiday start", {}, DayCounter::Actual360, day(2024, 1, 15), end, before, false, 3},
      // Saturday end: the last period runs to Monday but accrues to Saturday.
      {"future, weekend end", {}, DayCounter::Actual360, start, day(2024, 4, 13), before, false, 3},
      {"running, fixings then projection", {}, DayCounter::Actual360, start, end, day(2024, 2, 14), false, 2},
      {"running, today's fixing out", {}, DayCounter::Actual360, start, end, day(2024, 2, 14), true, 2},
      {"starting today with its fixing", {}, DayCounter::Actual360, start, end, start, true, 2},
      {"running, shifted lookback", {OvernightAveraging::Compound, 2, 0, true, false}, DayCounter::Actual360, start,
       end, day(2024, 2, 14), false, 2},
      {"running, lookback without shift", {OvernightAveraging::Compound, 2, 0, false, false}, DayCounter::Actual360,
       start, end, day(2024, 2, 14), false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const OvernightAccrual accrual{kIndex, calendar, c.conventions, c.day_counter, c.start, c.end};
    const Date evaluation = c.evaluation;
    const bool on_the_day = c.fixing_on_evaluation_date;
    const FixingLookup<T> fixings = [evaluation, on_the_day](const MarketIndex&, Date d) -> std::optional<T> {
      if (d < evaluation || (on_the_day && d == evaluation)) return T(published(d));
      return std::nullopt;
    };
    int reads = 0;
    const std::vector<double> fast = value_and_gradient<T>([&](const auto& curve) {
      const DiscountFunction<T> counted = [&](Date d) {
        ++reads;
        return curve(d);
      };
      return overnight_rate<T>(accrual, T(0.0), evaluation, counted, fixings);
    });
    const std::vector<double> reference = value_and_gradient<T>(
        [&](const auto& curve) { return rate_day_by_day<T>(accrual, evaluation, DiscountFunction<T>(curve), fixings); });
    ASSERT_EQ(fast.size(), reference.size());
    EXPECT_NEAR(fast[0], reference[0], 1e-12 * std::fabs(reference[0]));
    for (std::size_t k = 1; k < fast.size(); ++k) EXPECT_NEAR(fast[k], reference[k], 1e-9 * std::fabs(reference[k]));

    int projected = 0;
    for (const OvernightPeriod& p : overnight_periods(accrual)) {
      if (p.observation_start > evaluation || (p.observation_start == evaluation && !on_the_day)) ++projected;
    }
    if (c.reads == 0) {
      EXPECT_GT(reads, 2);
      EXPECT_LT(reads, projected + 1);
    } else {
      EXPECT_EQ(reads, c.reads);
    }
  }
}

// Terms that do not telescope keep one curve read per projected day: averaging, the spread
// compounded inside, and a day of zero length under 30/360 (the 30th to the 31st), where
// the daily rate has no value and the coupon none either.
TYPED_TEST(OvernightCompoundingTest, OtherTermsReadTheCurveEveryDay) {
  using T = TypeParam;
  const Calendar& calendar = kIndex.rate_index_details()->calendar();
  const Date start = day(2024, 1, 10);
  const Date end = day(2024, 4, 10);
  const FixingLookup<T> none = [](const MarketIndex&, Date) -> std::optional<T> { return std::nullopt; };
  const OvernightConventions day_by_day[] = {{OvernightAveraging::Simple, 0, 0, false, false},
                                             {OvernightAveraging::Compound, 0, 0, false, true}};
  for (const OvernightConventions& conventions : day_by_day) {
    const OvernightAccrual accrual{kIndex, calendar, conventions, DayCounter::Actual360, start, end};
    int reads = 0;
    const DiscountFunction<T> counted = [&reads](Date d) {
      ++reads;
      return curve_factor(T(0.043), T(0.002), d);
    };
    const T rate = overnight_rate<T>(accrual, T(0.001), day(2024, 1, 5), counted, none);
    EXPECT_TRUE(std::isfinite(value(rate)));
    EXPECT_EQ(reads, static_cast<int>(overnight_periods(accrual).size()) + 1);
  }

  const OvernightConventions standard;
  const OvernightAccrual thirty{kIndex, calendar, standard, DayCounter::Thirty360, start, end};
  const DiscountFunction<T> curve = [](Date d) { return curve_factor(T(0.043), T(0.002), d); };
  expect_cv_error([&] { (void)overnight_rate<T>(thirty, T(0.0), day(2024, 1, 5), curve, none); },
                  CvErrorKind::InvalidValue,
                  "Invalid value error: Overnight rate of SOFR from 2024-01-10 to 2024-04-10 is not finite");
}

}  // namespace
}  // namespace corvane::cashflows_internal
