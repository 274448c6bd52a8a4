/*
 * Rebuilds overnight rates from hand-written lists of daily periods and compares them with what a
 * floating coupon returns. The coupon gets its market data through two callbacks, a fixing lookup
 * and a discount function, and the stubs here record a failure or count calls when the wrong one
 * is used. A computed rate leaves the spread out; it is stored with set_fixing, and only then can
 * amount or accrued_amount be read. Later tests cover where the rate reduces to two discount
 * factors, which inputs are refused, and how fixings behave under copying, threads and
 * differentiation.
 */
#include "instruments/cashflows/floating_rate_coupon.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "math/scalar_testing.hpp"
#include "support/expect_cv_error.hpp"
#include "support/finite_difference.hpp"
#include "support/sofr_indices.hpp"
#include "utils/cv_error.hpp"

namespace corvane {
namespace {

// January 2024 on the SOFR calendar: weekends and Monday 15 (Martin Luther King Day) are
// closed. The coupon accrues from Wednesday 10 to Wednesday 24.
const Date kStart(2024, 1, 10);
// The end date does not accrue: the last daily period is 23 to 24 January, which makes 14 days in
// all.
const Date kEnd(2024, 1, 24);
constexpr double kNotional = 10'000'000.0;

// A distinct published rate for every day, so a wrong observation date shows.
double sofr_on(Date d) { return 0.05 + 0.0001 * static_cast<double>(d.day()) + 0.01 * (d.month() - 1); }

template <Scalar T>
FixingLookup<T> published_fixings() {
  return [](const MarketIndex& index, Date d) -> std::optional<T> {
    // ADD_FAILURE does not stop the test, so a rate is still returned and the comparison that
    // follows also runs.
    if (!(index == kSofr)) ADD_FAILURE() << "fixing asked for " << index.to_string();
    return T(sofr_on(d));
  };
}

// Stands in for the curve where every observation date is already past. Any read of it fails the
// test, which proves that the rate came from fixings alone.
template <Scalar T>
DiscountFunction<T> unused_curve() {
  return [](Date d) -> T {
    ADD_FAILURE() << "discount factor asked for " << d.to_string();
    return T(1.0);
  };
}

template <Scalar T>
FloatingRateCoupon<T> sofr_coupon(const OvernightConventions& conventions, double spread = 0.0, Date start = kStart,
                                  Date end = kEnd) {
  // Payment is two calendar days after the accrual end. The spread is given to the coupon itself,
  // so it enters amount even when the conventions leave it out of the compounding.
  FloatingRateCoupon<T> coupon(kSofr, start, end, end + 2, kNotional, T(spread));
  coupon.set_overnight_conventions(conventions);
  return coupon;
}

// One daily period written out by hand: the date whose rate is observed and its weight in
// days (Actual360).
struct Day {
  Date observed;
  // Kept apart from the observed date because under a lookback the weight belongs to the accrual
  // day, not to the day on which the rate was observed.
  int days;
};

// Reference for compounded rates: it grows 1 by each daily rate and turns the growth back into a
// simple Actual360 rate over the total days. The list must not be empty, or the last division is 0
// by 0.
double compounded(const std::vector<Day>& days, double spread_inside = 0.0) {
  double product = 1.0;
  int total = 0;
  for (const Day& d : days) {
    product *= 1.0 + (sofr_on(d.observed) + spread_inside) * d.days / 360.0;
    total += d.days;
  }
  // A spread compounded inside is taken off again, so the result is comparable with a fixing, to
  // which the coupon adds the spread once. What remains of it is only the interest earned on the
  // spread.
  return (product - 1.0) / (total / 360.0) - spread_inside;
}

double averaged(const std::vector<Day>& days) {
  double sum = 0.0;
  int total = 0;
  for (const Day& d : days) {
    sum += sofr_on(d.observed) * d.days / 360.0;
    total += d.days;
  }
  // Equals the day-weighted mean of the rates. A Friday rate that covers a weekend therefore
  // counts three times.
  return sum / (total / 360.0);
}

Date jan(int day) { return Date(2024, 1, static_cast<std::uint32_t>(day)); }

// The business days of the accrual and their accrual days: Friday 12 runs over the weekend
// and the holiday to Tuesday 16, Friday 19 over the weekend.
const std::vector<Day> kPlainDays = {{jan(10), 1}, {jan(11), 1}, {jan(12), 4}, {jan(16), 1}, {jan(17), 1},
                                     {jan(18), 1}, {jan(19), 3}, {jan(22), 1}, {jan(23), 1}};

template <class T>
class OvernightCouponTest : public ::testing::Test {};
TYPED_TEST_SUITE(OvernightCouponTest, ScalarTypes);

TYPED_TEST(OvernightCouponTest, PastCouponCompoundsThePublishedRatesUnderEachConvention) {
  using T = TypeParam;
  // Lies after the last accrual day, so every convention below has to be served from published
  // fixings and unused_curve must stay untouched.
  const Date evaluation(2024, 2, 1);
  const struct {
    std::string_view label;
    OvernightConventions conventions;
    double expected;
  } cases[] = {
      {"standard", {}, compounded(kPlainDays)},
      // Each rate is observed two business days earlier (Friday 12 observes Wednesday 10,
      // Tuesday 16 observes Thursday 11); the weights stay the accrual days.
      {"2-day lookback",
       {OvernightAveraging::Compound, 2, 0, false, false},
       compounded({{jan(8), 1}, {jan(9), 1}, {jan(10), 4}, {jan(11), 1}, {jan(12), 1},
                   {jan(16), 1}, {jan(17), 3}, {jan(18), 1}, {jan(19), 1}})},
      // With the shift the weights are the days of the observation periods themselves.
      {"2-day lookback, shifted",
       {OvernightAveraging::Compound, 2, 0, true, false},
       compounded({{jan(8), 1}, {jan(9), 1}, {jan(10), 1}, {jan(11), 1}, {jan(12), 4},
                   {jan(16), 1}, {jan(17), 1}, {jan(18), 1}, {jan(19), 3}})},
      // The last two days repeat the rate of Friday 19, each with its own weight.
      {"2-day lockout",
       {OvernightAveraging::Compound, 0, 2, false, false},
       compounded({{jan(10), 1}, {jan(11), 1}, {jan(12), 4}, {jan(16), 1}, {jan(17), 1},
                   {jan(18), 1}, {jan(19), 3}, {jan(19), 1}, {jan(19), 1}})},
      {"simple average", {OvernightAveraging::Simple, 0, 0, false, false}, averaged(kPlainDays)},
      {"spread compounded inside", {OvernightAveraging::Compound, 0, 0, false, true}, compounded(kPlainDays, 0.0025)},
      // An average never contains the spread.
      {"simple average ignores include_spread", {OvernightAveraging::Simple, 0, 0, false, true}, averaged(kPlainDays)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The same 0.0025 spread goes to all cases, including those whose expected rate ignores it, so
    // a spread leaking into the rate would show.
    const FloatingRateCoupon<T> coupon = sofr_coupon<T>(c.conventions, 0.0025);
    const T rate = coupon.overnight_rate(evaluation, unused_curve<T>(), published_fixings<T>());
    EXPECT_NEAR(value(rate), c.expected, 1e-15);
    // Storing the rate closes the loop: amount must add the spread exactly once, over 14/360 of a
    // year. The coupon is const, yet its fixing can still be set.
    coupon.set_fixing(rate);
    EXPECT_NEAR(value(coupon.amount()), kNotional * (c.expected + 0.0025) * 14.0 / 360.0, 1e-7);
  }
}

TYPED_TEST(OvernightCouponTest, TwoDayCouponMatchesTheHandComputedRates) {
  using T = TypeParam;
  // Monday 4 to Wednesday 6 March 2024, fixings 5 % and 6 %.
  const Date start(2024, 3, 4);
  const Date end(2024, 3, 6);
  // Only the two observation dates have an answer. A request for Wednesday 6, the end date, would
  // find nothing, so the end date must not be observed.
  const FixingLookup<T> fixings = [](const MarketIndex&, Date d) -> std::optional<T> {
    if (d == Date(2024, 3, 4)) return T(0.05);
    if (d == Date(2024, 3, 5)) return T(0.06);
    return std::nullopt;
  };
  const struct {
    std::string_view label;
    OvernightConventions conventions;
    double spread;
    double expected;
  } cases[] = {
      {"compounded", {}, 0.0, ((1 + 0.05 / 360) * (1 + 0.06 / 360) - 1) / (2.0 / 360)},
      {"averaged", {OvernightAveraging::Simple, 0, 0, false, false}, 0.0, 0.055},
      {"spread inside", {OvernightAveraging::Compound, 0, 0, false, true}, 0.001,
       ((1 + 0.051 / 360) * (1 + 0.061 / 360) - 1) / (2.0 / 360) - 0.001},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const FloatingRateCoupon<T> coupon = sofr_coupon<T>(c.conventions, c.spread, start, end);
    EXPECT_NEAR(value(coupon.overnight_rate(Date(2024, 3, 7), unused_curve<T>(), fixings)), c.expected, 1e-15);
  }
  // Pins the formulas above to plain numbers. Compounding adds 0.05 × 0.06 / 720, about 0.0000042,
  // to the 5.5 % average; with the spread inside the extra is 0.051 × 0.061 / 720, about
  // 0.0000043.
  EXPECT_NEAR(cases[0].expected, 0.0550042, 5e-8);
  EXPECT_NEAR(cases[2].expected, 0.0550043, 5e-8);
}

// A flat continuously compounded curve: DF(d) = exp(-z × days / 365) from 2024-01-17.
template <Scalar T>
DiscountFunction<T> flat_curve(const T& z) {
  // The rate is captured by value, because the returned function outlives the argument. Dates
  // before 17 January give factors above 1, which does no harm since the forwards use only ratios
  // of two factors.
  return [z](Date d) -> T {
    using std::exp;
    return T(exp(-z * (static_cast<double>(d - Date(2024, 1, 17)) / 365.0)));
  };
}

// Converts between two day counts: growth runs on days / 365, while the simple forward is quoted
// on days / 360. For one day at z = 0.045 the growth is about 1.0001233 and the forward about
// 4.4386 %.
double forward_on(double z, Date from, Date to) {
  const double growth = std::exp(z * static_cast<double>(to - from) / 365.0);
  return (growth - 1.0) / (static_cast<double>(to - from) / 360.0);
}

TYPED_TEST(OvernightCouponTest, RunningCouponUsesFixingsBeforeTodayAndForwardsAfter) {
  using T = TypeParam;
  const double z = 0.045;
  // Splits the coupon in the middle: the periods from 10, 11, 12 and 16 January take fixings, and
  // those from 17, 18, 19, 22 and 23 January take forwards.
  const Date today = jan(17);
  // Fixings are published up to Tuesday 16; the one for today is not out yet.
  const FixingLookup<T> fixings = [today](const MarketIndex&, Date d) -> std::optional<T> {
    if (d < today) return T(sofr_on(d));
    return std::nullopt;
  };
  double product = 1.0;
  for (const Day& d : kPlainDays) {
    // In the plain schedule the weight is also the distance to the next business day, so Friday 19
    // projects over three days to Monday 22.
    const Date next = d.observed + d.days;
    const double r = d.observed < today ? sofr_on(d.observed) : forward_on(z, d.observed, next);
    product *= 1.0 + r * d.days / 360.0;
  }
  const double expected = (product - 1.0) / (14.0 / 360.0);
  const FloatingRateCoupon<T> coupon = sofr_coupon<T>({});
  EXPECT_NEAR(value(coupon.overnight_rate(today, flat_curve(T(z)), fixings)), expected, 1e-13);

  // A fixing published for today is used instead of the forward.
  const FixingLookup<T> with_today = [today](const MarketIndex&, Date d) -> std::optional<T> {
    if (d <= today) return T(sofr_on(d));
    return std::nullopt;
  };
  // Reuses the product by dividing out the forward factor for 17 to 18 January and multiplying in
  // the published rate for the 17th, 0.0517. The other eight factors stay as they were.
  const double with_today_expected =
      (product / (1.0 + forward_on(z, today, jan(18)) / 360.0) * (1.0 + sofr_on(today) / 360.0) - 1.0) / (14.0 / 360.0);
  EXPECT_NEAR(value(coupon.overnight_rate(today, flat_curve(T(z)), with_today)), with_today_expected, 1e-13);

  // A fixing missing before today is an error naming the index and the date.
  const FixingLookup<T> gap = [](const MarketIndex&, Date d) -> std::optional<T> {
    // Only Friday 12 is missing. The curve could supply a forward for it, but a past date must not
    // be filled in that way, so the call has to fail.
    if (d == jan(12)) return std::nullopt;
    return T(0.05);
  };
  expect_cv_error([&] { (void)coupon.overnight_rate(today, flat_curve(T(z)), gap); }, CvErrorKind::NotFound,
                  "Not found error: Missing SOFR overnight fixing for 2024-01-12");
}

// When no day is fixed yet, each daily factor is the ratio of its two discount factors, and the
// inner ones cancel. The 14-day growth is then DF(10 January) / DF(24 January).
TYPED_TEST(OvernightCouponTest, FutureCouponTelescopesToTwoDiscountFactors) {
  using T = TypeParam;
  const double z = 0.045;
  const Date today(2024, 1, 5);
  // Counts curve reads, because the value alone cannot tell the short route from the daily one:
  // both agree up to rounding.
  int calls = 0;
  const DiscountFunction<T> curve = [&calls, z](Date d) -> T {
    ++calls;
    return flat_curve(T(z))(d);
  };
  const FixingLookup<T> none = [](const MarketIndex&, Date) -> std::optional<T> { return std::nullopt; };
  const FloatingRateCoupon<T> coupon = sofr_coupon<T>({});
  const double direct = value(coupon.overnight_rate(today, curve, none));
  EXPECT_EQ(calls, 2);
  // Over the 14 days the growth is about 1.0017275, which gives a simple rate of about 4.442 %.
  const double growth = std::exp(z * 14.0 / 365.0);
  EXPECT_NEAR(direct, (growth - 1.0) / (14.0 / 360.0), 1e-13);
  // The day-by-day product gives the same rate up to rounding.
  double product = 1.0;
  for (const Day& d : kPlainDays) product *= 1.0 + forward_on(z, d.observed, d.observed + d.days) * d.days / 360.0;
  EXPECT_NEAR(direct, (product - 1.0) / (14.0 / 360.0), 1e-13);
}

// A valuer that projects one coupon on many curves takes the rate from two discount
// factors itself when the coupon says it may; it must then get the very bits of
// overnight_rate, and be told no wherever overnight_rate compounds day by day.
TYPED_TEST(OvernightCouponTest, DiscountRatioAppliesExactlyWhereTheRateTelescopes) {
  using T = TypeParam;
  const FixingLookup<T> none = [](const MarketIndex&, Date) -> std::optional<T> { return std::nullopt; };
  // Has an answer for every date, future ones included, so it is the evaluation date passed to the
  // coupon that decides how far fixings count.
  const FixingLookup<T> today_published = [](const MarketIndex&, Date d) -> std::optional<T> {
    return T(sofr_on(d));
  };
  const OvernightConventions standard{};
  const struct {
    const char* name;
    OvernightConventions conventions;
    Date today;
    Date start;
    Date end;
    bool fixing_published;
    // True needs plain compounding with nothing fixed yet, and start and end on business days. One
    // day with a published fixing is enough to rule it out, as the two cases starting today show.
    bool applies;
  } cases[] = {
      {"future coupon", standard, jan(5), kStart, kEnd, false, true},
      {"starting today, today's rate not out", standard, kStart, kStart, kEnd, false, true},
      {"starting today, today's rate out", standard, kStart, kStart, kEnd, true, false},
      {"running coupon", standard, jan(17), kStart, kEnd, true, false},
      {"observation shift", {OvernightAveraging::Compound, 0, 0, true, false}, jan(5), kStart, kEnd, false, true},
      {"lookback", {OvernightAveraging::Compound, 2, 0, false, false}, jan(5), kStart, kEnd, false, false},
      {"lockout", {OvernightAveraging::Compound, 0, 2, false, false}, jan(5), kStart, kEnd, false, false},
      {"averaging", {OvernightAveraging::Simple, 0, 0, false, false}, jan(5), kStart, kEnd, false, false},
      {"spread compounded", {OvernightAveraging::Compound, 0, 0, false, true}, jan(5), kStart, kEnd, false, false},
      {"start on a holiday", standard, jan(5), jan(15), kEnd, false, false},
      {"end on a Saturday", standard, jan(5), kStart, jan(20), false, false},
  };
  const DiscountFunction<T> curve = flat_curve(T(0.045));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const FloatingRateCoupon<T> coupon = sofr_coupon<T>(c.conventions, 0.001, c.start, c.end);
    const FixingLookup<T>& fixings = c.fixing_published ? today_published : none;
    const std::optional<double> fraction = coupon.discount_ratio_accrual_fraction(c.today, fixings);
    // Stops at a mismatch, so the fraction is read below only where one was expected and returned.
    ASSERT_EQ(fraction.has_value(), c.applies);
    if (!fraction) continue;
    // For the 14-day cases this is 14 / 360. Equality is exact here because the fraction feeds the
    // bit-for-bit comparison below.
    EXPECT_EQ(*fraction, static_cast<double>(c.end - c.start) / 360.0);
    const double direct =
        value(FloatingRateCoupon<T>::discount_ratio_rate(curve(c.start), curve(c.end), *fraction));
    // No tolerance on purpose: a valuer using the ratio and a caller of overnight_rate have to
    // agree to the last bit, so both routes must keep the same order of arithmetic.
    EXPECT_EQ(value(coupon.overnight_rate(c.today, curve, fixings)), direct);
  }
  // An index that is not overnight gets an empty answer from this query, whereas overnight_rate
  // throws for it. Callers can therefore ask without checking the index first.
  const FloatingRateCoupon<T> term(MarketIndex(MarketIndexKind::EURIBOR3m), kStart, kEnd, kEnd, kNotional, T(0.0));
  EXPECT_FALSE(term.discount_ratio_accrual_fraction(jan(5), none));
}

TYPED_TEST(OvernightCouponTest, AccrualStartOnAHolidayObservesThePrecedingBusinessDay) {
  using T = TypeParam;
  // From Monday 15 (closed) to Wednesday 17: the first period is Friday 12 to Tuesday 16,
  // of which only one day accrues without the shift, and all four with it.
  const FloatingRateCoupon<T> plain = sofr_coupon<T>({}, 0.0, jan(15), jan(17));
  // The conventions are an argument here and need not be those stored in the coupon, which lets
  // the shifted variant below use the same object.
  const std::vector<OvernightPeriod> periods = plain.overnight_periods({});
  ASSERT_EQ(periods.size(), 2u);
  // The rate is observed on Friday 12 and holds until Tuesday 16, but only the night from Monday
  // 15 falls inside the accrual, hence a weight of 1/360 and not 4/360.
  EXPECT_EQ(periods[0], (OvernightPeriod{jan(12), jan(16), 1.0 / 360.0}));
  EXPECT_EQ(periods[1], (OvernightPeriod{jan(16), jan(17), 1.0 / 360.0}));
  const OvernightConventions shifted{OvernightAveraging::Compound, 0, 0, true, false};
  EXPECT_EQ(plain.overnight_periods(shifted)[0].weight, 4.0 / 360.0);

  // Uses 0.0512 from Friday 12 and 0.0516 from Tuesday 16, one day each, which gives about 5.1404
  // %.
  const double expected = ((1 + sofr_on(jan(12)) / 360) * (1 + sofr_on(jan(16)) / 360) - 1) / (2.0 / 360);
  EXPECT_NEAR(value(plain.overnight_rate(jan(31), unused_curve<T>(), published_fixings<T>())), expected, 1e-15);
}

TYPED_TEST(OvernightCouponTest, FixingDatesListWhatTheRateWillAskFor) {
  using T = TypeParam;
  // A lockout of two makes the periods of 22 and 23 January repeat the rate of Friday 19, so those
  // two dates are never looked up and must not be listed.
  const FloatingRateCoupon<T> locked = sofr_coupon<T>({OvernightAveraging::Compound, 0, 2, false, false});
  EXPECT_EQ(locked.overnight_fixing_dates(jan(31)),
            (std::vector<Date>{jan(10), jan(11), jan(12), jan(16), jan(17), jan(18), jan(19)}));
  // The evaluation date itself belongs to the list, since its fixing is used if it is already out.
  EXPECT_EQ(locked.overnight_fixing_dates(jan(16)), (std::vector<Date>{jan(10), jan(11), jan(12), jan(16)}));
  const FloatingRateCoupon<T> plain = sofr_coupon<T>({});
  // On 9 January the first observation is still a day away. An empty list is a normal result here,
  // not an error.
  EXPECT_TRUE(plain.overnight_fixing_dates(jan(9)).empty());
  // A lookback reaches back before the accrual start.
  const FloatingRateCoupon<T> lookback = sofr_coupon<T>({OvernightAveraging::Compound, 2, 0, false, false});
  // Two business days before Wednesday 10 is Monday 8, so two fixings are due although the accrual
  // has not begun.
  EXPECT_EQ(lookback.overnight_fixing_dates(jan(9)), (std::vector<Date>{jan(8), jan(9)}));
}

TYPED_TEST(OvernightCouponTest, BadConventionsAndPeriodsAreClearErrors) {
  using T = TypeParam;
  const std::string invalid = "Invalid value error: Invalid overnight coupon conventions or index";
  FloatingRateCoupon<T> coupon(kSofr, kStart, kEnd, kEnd, kNotional, T(0.0));
  // Covers both sides of the allowed range and the largest 32-bit value, which must be refused
  // with the same message as a value just over the limit.
  const OvernightConventions bad_lookbacks[] = {
      {OvernightAveraging::Compound, -1, 0, false, false},
      {OvernightAveraging::Compound, OvernightConventions::kMaxLookbackDays + 1, 0, false, false},
      {OvernightAveraging::Compound, std::numeric_limits<std::int32_t>::max(), 0, false, false},
  };
  for (const OvernightConventions& c : bad_lookbacks) {
    SCOPED_TRACE(c.lookback_days);
    expect_cv_error([&] { coupon.set_overnight_conventions(c); }, CvErrorKind::InvalidValue, invalid);
    expect_cv_error([&] { (void)coupon.overnight_periods(c); }, CvErrorKind::InvalidValue, invalid);
    // A refused set leaves the coupon as it was, so it does not become an overnight coupon by
    // half.
    EXPECT_FALSE(coupon.is_overnight());
  }
  // The upper limit itself is allowed.
  coupon.set_overnight_conventions({OvernightAveraging::Compound, OvernightConventions::kMaxLookbackDays, 0, false, false});
  EXPECT_TRUE(coupon.is_overnight());

  FloatingRateCoupon<T> term(MarketIndex(MarketIndexKind::EURIBOR3m), kStart, kEnd, kEnd, kNotional, T(0.0));
  // Even the default conventions are refused for this index, because it is the index that does not
  // fit.
  expect_cv_error([&] { term.set_overnight_conventions({}); }, CvErrorKind::InvalidValue, invalid);
  expect_cv_error([&] { (void)term.overnight_rate(kEnd, unused_curve<T>(), published_fixings<T>()); },
                  CvErrorKind::InvalidValue, "Invalid value error: Not an overnight coupon");
  expect_cv_error([&] { (void)term.overnight_fixing_dates(kEnd); }, CvErrorKind::InvalidValue,
                  "Invalid value error: Not an overnight coupon");
  // A free-form index still yields a day counter, but it carries no rate index data, so the
  // failure has its own message.
  FloatingRateCoupon<T> other(MarketIndex::other("MY-RATE"), kStart, kEnd, kEnd, kNotional, T(0.0));
  EXPECT_EQ(other.day_counter(), DayCounter(DayCounter::Actual360));
  expect_cv_error([&] { other.set_overnight_conventions({}); }, CvErrorKind::InvalidValue,
                  "Invalid value error: Index is not rate index");

  const std::string lockout = "Invalid value error: Overnight lockout must be shorter than the coupon";
  // The accrual has nine business days, so a lockout of nine leaves no rate to repeat. The setter
  // accepts the value; the clash shows only once the periods are counted.
  const FloatingRateCoupon<T> nine_days = sofr_coupon<T>({OvernightAveraging::Compound, 0, 9, false, false});
  expect_cv_error([&] { (void)nine_days.overnight_rate(jan(31), unused_curve<T>(), published_fixings<T>()); },
                  CvErrorKind::InvalidValue, lockout);
  const FloatingRateCoupon<T> eight_days = sofr_coupon<T>({OvernightAveraging::Compound, 0, 8, false, false});
  std::vector<Day> first_rate_only = kPlainDays;
  // With eight of nine days locked, only the rate of 10 January, 0.0510, is left. Each day keeps
  // its own weight, so the Friday still counts for four days.
  for (Day& d : first_rate_only) d.observed = jan(10);
  EXPECT_NEAR(value(eight_days.overnight_rate(jan(31), unused_curve<T>(), published_fixings<T>())),
              compounded(first_rate_only), 1e-15);

  // A zero-length accrual can be built and given conventions; the error comes when the rate or the
  // dates are requested.
  const FloatingRateCoupon<T> empty = sofr_coupon<T>({}, 0.0, kStart, kStart);
  expect_cv_error([&] { (void)empty.overnight_rate(jan(31), unused_curve<T>(), published_fixings<T>()); },
                  CvErrorKind::InvalidValue, "Invalid value error: Invalid overnight accrual period or lookback");
  expect_cv_error([&] { (void)empty.overnight_fixing_dates(kStart); }, CvErrorKind::InvalidValue, lockout);
  // A coupon over centuries is refused before any daily period is made.
  const FloatingRateCoupon<T> centuries = sofr_coupon<T>({}, 0.0, kStart, Date(2424, 1, 10));
  expect_cv_error([&] { (void)centuries.overnight_fixing_dates(kStart); }, CvErrorKind::InvalidValue,
                  "Invalid value error: Invalid overnight accrual period or lookback");
}

TYPED_TEST(OvernightCouponTest, NonFiniteFixingsAndDiscountFactorsAreRefused) {
  using T = TypeParam;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const FloatingRateCoupon<T> coupon = sofr_coupon<T>({});
  // Returns a value that is not a number instead of no value, which separates a broken fixing from
  // a missing one.
  const FixingLookup<T> broken = [nan](const MarketIndex&, Date d) -> std::optional<T> {
    return T(d == jan(11) ? nan : 0.05);
  };
  expect_cv_error([&] { (void)coupon.overnight_rate(jan(31), unused_curve<T>(), broken); }, CvErrorKind::InvalidValue,
                  "Invalid value error: Overnight fixing of SOFR for 2024-01-11 must be finite, got nan");
  const DiscountFunction<T> zero_curve = [](Date) -> T { return T(0.0); };
  const FixingLookup<T> none = [](const MarketIndex&, Date) -> std::optional<T> { return std::nullopt; };
  // Evaluation lies before the start, so the rate must come from the curve. The message names 10
  // January, the accrual start.
  expect_cv_error([&] { (void)coupon.overnight_rate(jan(2), zero_curve, none); }, CvErrorKind::InvalidValue,
                  "Invalid value error: Discount factor at 2024-01-10 must be finite and positive, got 0");
  expect_cv_error([&] { coupon.set_fixing(T(nan)); }, CvErrorKind::InvalidValue,
                  "Invalid value error: Fixing must be finite, got nan");
  // The refused value was not stored: the coupon still counts as having no fixing.
  EXPECT_FALSE(coupon.fixing().has_value());
}

TYPED_TEST(OvernightCouponTest, AmountNeedsAFixingAndCopiesOwnTheirs) {
  using T = TypeParam;
  const Date start(2025, 1, 15);
  const FloatingRateCoupon<T> coupon(MarketIndex(MarketIndexKind::EURIBOR3m), start, start + 90, start + 92, 1e6,
                                     T(0.001));
  expect_cv_error([&] { (void)coupon.amount(); }, CvErrorKind::InvalidValue, "Invalid value error: Fixing not set");
  expect_cv_error([&] { (void)coupon.accrued_amount(start, start + 30); }, CvErrorKind::InvalidValue,
                  "Invalid value error: Fixing not set");
  coupon.set_fixing(T(0.03));
  // The stored fixing excludes the spread: (0.03 + 0.001) × 90 / 360 × 1,000,000 = 7,750.
  EXPECT_NEAR(value(coupon.amount()), 7'750.0, 1e-9);
  EXPECT_NEAR(value(coupon.accrued_amount(start, start + 30)), 0.031 * 30.0 / 360.0 * 1e6, 1e-9);

  const FloatingRateCoupon<T> copy = coupon;
  EXPECT_EQ(value(*copy.fixing()), 0.03);
  // Setting the copy must not reach the original. A fixing held in shared storage would fail the
  // next check.
  copy.set_fixing(T(0.04));
  EXPECT_EQ(value(*coupon.fixing()), 0.03);
  EXPECT_EQ(value(*copy.fixing()), 0.04);
}

TEST(FloatingRateCoupon, ConcurrentReadersAndAWriterSeeWholeFixings) {
  const Date start(2025, 1, 15);
  const FloatingRateCoupon<double> coupon(MarketIndex(MarketIndexKind::EURIBOR3m), start, start + 90, start + 90, 1e6,
                                          0.0);
  // Set before the thread starts, so the reader never finds the fixing empty when it dereferences
  // it.
  coupon.set_fixing(0.01);
  std::thread writer([&] {
    for (int i = 0; i < 2000; ++i) coupon.set_fixing(i % 2 == 0 ? 0.02 : 0.01);
  });
  for (int i = 0; i < 2000; ++i) {
    // Read once into a local, so the check and its failure message speak of the same value while
    // the writer goes on.
    const double f = *coupon.fixing();
    ASSERT_TRUE(f == 0.01 || f == 0.02) << f;
  }
  writer.join();
}

TEST(FloatingRateCoupon, DualRateCarriesItsSensitivitiesToTheFixingsAndTheCurve) {
  const Date today = jan(17);
  const double z = 0.045;
  // Combines lookback, lockout, shift and inside spread, so the derivatives pass through all of
  // these terms at once.
  const OvernightConventions conventions{OvernightAveraging::Compound, 2, 1, true, true};
  const double spread = 0.0025;
  // The amount as a plain function of one published fixing (bumped) and the curve rate.
  const auto amount_at = [&](Date bumped, double bump, double curve_rate) {
    const FloatingRateCoupon<double> coupon = sofr_coupon<double>(conventions, spread);
    const FixingLookup<double> fixings = [&](const MarketIndex&, Date d) -> std::optional<double> {
      // Observations from 17 January on have no fixing, which forces the curve into the result and
      // gives curve_rate a sensitivity.
      if (d >= today) return std::nullopt;
      return sofr_on(d) + (d == bumped ? bump : 0.0);
    };
    coupon.set_fixing(coupon.overnight_rate(today, flat_curve(curve_rate), fixings));
    return coupon.amount();
  };

  RecordingTape tape;
  std::map<Date, Dual> leaves;
  const FixingLookup<Dual> fixings = [&](const MarketIndex&, Date d) -> std::optional<Dual> {
    if (d >= today) return std::nullopt;
    // Keeps one Dual per date and returns the stored one on repeated requests, so the whole
    // sensitivity to a date gathers on a single leaf.
    return leaves.try_emplace(d, Dual(sofr_on(d))).first->second;
  };
  const Dual curve_rate = z;
  const FloatingRateCoupon<Dual> coupon = sofr_coupon<Dual>(conventions, spread);
  coupon.set_fixing(coupon.overnight_rate(today, flat_curve(curve_rate), fixings));
  const Dual amount = coupon.amount();
  // The bump is zero, so the date passed with it has no effect.
  EXPECT_NEAR(value(amount), amount_at(Date(), 0.0, z), 1e-8);
  amount.backward_to_mark();
  // Checked first, because the loop below would pass without testing anything if no fixing had
  // been asked for.
  ASSERT_EQ(leaves.size(), 6u);  // the observation dates 8 to 16 January
  for (const auto& [date, leaf] : leaves) {
    SCOPED_TRACE(date.to_string());
    // The difference moves the fixing's level, while amount_at expects a change, so the published
    // rate is subtracted. Only this one date moves.
    const double fd = central_difference([&](double f) { return amount_at(date, f - sofr_on(date), z); }, sofr_on(date));
    EXPECT_NEAR(v_part(leaf.adjoint()), fd, 1e-6 * std::fabs(fd));
  }
  const double fd_curve = central_difference([&](double r) { return amount_at(Date(), 0.0, r); }, z);
  // The tolerance is relative, since the derivatives scale with the notional of ten million.
  EXPECT_NEAR(v_part(curve_rate.adjoint()), fd_curve, 1e-6 * std::fabs(fd_curve));
}

}  // namespace
}  // namespace corvane
